#pragma once
// Ref<T>: a handle to a game object or component that reads empty once its target is
// destroyed, including every object of a scene that has been unloaded. Game code keeps
// Refs (never raw pointers) in anything that may outlive the current frame.
#include <memory>

namespace zb {

// Owned by every game object and component; its token expires when the owner dies.
class Lifetime {
 public:
  Lifetime() : token_(std::make_shared<char>(0)) {}
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  std::weak_ptr<char> Watch() const { return token_; }

 private:
  std::shared_ptr<char> token_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // T must expose `const Lifetime& lifetime() const`.
  Ref(T* target) : ptr_(target) {
    if (target) alive_ = target->lifetime().Watch();
  }
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)
      : alive_(other.alive_), ptr_(other.ptr_) {}

  T* get() const { return alive_.expired() ? nullptr : ptr_; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { *this = Ref(); }
  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

 private:
  template <class U>
  friend class Ref;
  std::weak_ptr<char> alive_;
  T* ptr_ = nullptr;
};

}  // namespace zb
