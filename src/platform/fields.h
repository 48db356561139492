#pragma once
// Serialisable fields of components. A component lists its fields once, in Fields(),
// by calling the visitor for each; templates use the same list to read and to write.
//
//   void Fields(FieldVisitor& v) override {
//     v.Field("speed", speed);
//     v.Field("target", target);   // Ref<GameObject>: a path inside the template
//   }
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/ref.h"

namespace zb {

class GameObject;
class Component;

class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;
  virtual void Field(const char* name, int& value) = 0;
  virtual void Field(const char* name, float& value) = 0;
  virtual void Field(const char* name, bool& value) = 0;
  virtual void Field(const char* name, std::string& value) = 0;
  virtual void Field(const char* name, Vec2& value) = 0;
  virtual void Field(const char* name, Vec3& value) = 0;
  virtual void Field(const char* name, Color& value) = 0;
  virtual void Field(const char* name, std::vector<std::string>& value) = 0;
  // Numbers that must lie within min ... max (each coordinate, for a Vec2): a template that
  // holds one outside is a bad file. Visitors that do not read files treat them as above.
  virtual void Field(const char* name, int& value, int min, int max) {
    (void)min, (void)max;
    Field(name, value);
  }
  virtual void Field(const char* name, float& value, float min, float max) {
    (void)min, (void)max;
    Field(name, value);
  }
  virtual void Field(const char* name, Vec2& value, float min, float max) {
    (void)min, (void)max;
    Field(name, value);
  }
  // A reference to an object of the same template, stored as an object path from the
  // template's root ("" is the root, "0/2" is child 2 of child 0; hand-written files
  // may name children too, "Panel/Button": see templates.h).
  virtual void Field(const char* name, Ref<GameObject>& value) = 0;
  virtual void Field(const char* name, std::vector<Ref<GameObject>>& value) = 0;
  // A reference to the first component of type T on a referenced object.
  template <class T>
  requires(!std::is_same_v<T, GameObject>) void Field(const char* name, Ref<T>& value);
  template <class T>
  requires(!std::is_same_v<T, GameObject>) void Field(const char* name, std::vector<Ref<T>>& value);

 protected:
  // Component references resolve after the whole tree exists; readers call `assign`
  // with the referenced object once it is known.
  virtual void ComponentRef(const char* name, GameObject* current,
                            void (*assign)(void* slot, GameObject* target), void* slot) = 0;
  virtual void ComponentRefList(const char* name, std::vector<GameObject*> current,
                                void (*assign)(void* slot, std::vector<GameObject*>& targets),
                                void* slot) = 0;
};

}  // namespace zb
