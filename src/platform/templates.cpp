/*
 * Turns JSON text into checked templates, templates into live objects, and live objects back into
 * JSON files. Load finds and caches a file, Parse checks the whole tree before anything is built,
 * and Instantiate trusts that check and builds without reporting errors. Checking, building and
 * saving all go through the same Fields method of a component, handed a FieldReader or a
 * FieldWriter as the visitor. References between objects are stored as paths from the root, so
 * they are collected while building and resolved once the whole tree exists.
 */
#include "platform/templates.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <sstream>

#include "platform/asset_names.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/game_object.h"
#include "platform/inside_folder.h"
#include "platform/json_errors.h"
#include "platform/log.h"
#include "platform/world.h"

namespace zb {
namespace {

using json = nlohmann::json;

struct TemplateError {
  std::vector<std::string> path;  // JSON pointer tokens of the offending value
  // Holds neither the file name nor a position; Parse puts both in front once it has located
  // `path` in the text.
  std::string message;
};

using PendingRefs = std::vector<std::function<void(GameObject* root)>>;

// Object paths: steps split by '/', each the index of a child (digits only) or the name of
// the first child so named. The empty path is the root itself.
std::vector<std::string_view> PathSteps(std::string_view path) {
  // The steps are views into `path`, so the text must outlive them. "a/b" gives "a" and "b"; "a/"
  // gives "a" and an empty step, which StepIndex answers with -2, so such a path names nothing.
  std::vector<std::string_view> steps;
  if (path.empty()) return steps;
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    steps.push_back(path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return steps;
    start = slash + 1;
  }
}

// The child index a step names: -1 for a step that is a name, -2 for one that is neither.
int StepIndex(std::string_view step) {
  if (step.empty()) return -2;
  if (step.find_first_not_of("0123456789") != std::string_view::npos) return -1;
  // A step of digits too large for an int, such as "99999999999", makes from_chars report an error
  // and gives -2. It is not tried as a name, so a child whose name is all digits can be reached
  // only by its index.
  int index = 0;
  auto [end, ec] = std::from_chars(step.data(), step.data() + step.size(), index);
  return ec == std::errc() && end == step.data() + step.size() ? index : -2;
}

// Returns null as soon as a step leads nowhere, and `root` itself for the empty path. The rules
// must stay the same as in JsonPathExists, or a path accepted while checking could resolve to
// nothing in the built tree.
GameObject* ResolvePath(GameObject* root, const std::string& path) {
  GameObject* at = root;
  for (std::string_view step : PathSteps(path)) {
    if (!at) return nullptr;
    const int index = StepIndex(step);
    if (index >= 0) {
      at = index < at->childCount() ? at->GetChild(index) : nullptr;
    } else if (index == -1) {
      GameObject* named = nullptr;
      for (int i = 0; i < at->childCount() && !named; ++i)
        if (at->GetChild(i)->name() == step) named = at->GetChild(i);
      at = named;
    } else {
      return nullptr;
    }
  }
  return at;
}

// The same walk over the template's own nodes, so that a path naming nothing is found
// before any object exists. Nodes are built in order with "Object" as the default name.
bool JsonPathExists(const json& root, std::string_view path) {
  const json* at = &root;
  for (std::string_view step : PathSteps(path)) {
    // The walk may reach nodes that ValidateNode has not come to yet, so nothing about their shape
    // is assumed: find on a value that is not an object gives end(), and "children" must prove to
    // be an array.
    auto children = at->find("children");
    if (children == at->end() || !children->is_array()) return false;
    const int index = StepIndex(step);
    if (index >= 0) {
      if (static_cast<size_t>(index) >= children->size()) return false;
      at = &(*children)[static_cast<size_t>(index)];
    } else if (index == -1) {
      const json* named = nullptr;
      for (const json& child : *children) {
        auto name = child.find("name");
        std::string_view childName = name != child.end() && name->is_string()
                                         ? std::string_view(name->get_ref<const std::string&>())
                                         : std::string_view("Object");
        if (childName == step) {
          named = &child;
          break;
        }
      }
      if (!named) return false;
      at = named;
    } else {
      return false;
    }
  }
  return true;
}

// Walks up from `target`, collecting sibling indexes, and writes them in reverse: child 0 of the
// root's child 2 collects 0, 2 and gives "2/0". The root itself gives an empty string, while a
// null target or one outside the root's tree gives nullopt, so callers must keep the two apart.
std::optional<std::string> PathFromRoot(const GameObject& root, const GameObject* target) {
  std::vector<int> steps;
  for (const GameObject* o = target; o; o = o->parent()) {
    if (o == &root) {
      std::string out;
      for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (!out.empty()) out += '/';
        out += std::to_string(*it);
      }
      return out;
    }
    steps.push_back(o->GetSiblingIndex());
  }
  return std::nullopt;
}

// A JSON number as a float; false when it is not a number or too large for one.
bool ReadFloat(const json& j, float& out) {
  if (!j.is_number()) return false;
  const double d = j.get<double>();
  // Written as a negated "within range" so that NaN, for which every comparison is false, is
  // refused too. A value such as 1e39 fits a double but not a float and is refused before the
  // cast.
  if (!(std::fabs(d) <= std::numeric_limits<float>::max())) return false;
  out = static_cast<float>(d);
  return true;
}

// On failure `out` may already hold the first numbers, so callers read into a local array and copy
// it only on success. `out` needs room for maxCount floats; entries past the list's length keep
// what they held.
bool ReadFloats(const json& j, float* out, size_t minCount, size_t maxCount) {
  if (!j.is_array() || j.size() < minCount || j.size() > maxCount) return false;
  for (size_t i = 0; i < j.size(); ++i)
    if (!ReadFloat(j[i], out[i])) return false;
  return true;
}

// Reads a component's fields from its JSON object; with `pending` null it only checks.
class FieldReader : public FieldVisitor {
 public:
  // `root` is the template's root node when checking (paths must name an object), else null.
  FieldReader(const json& fields, std::vector<std::string> path, const char* type,
              std::optional<TemplateError>& error, PendingRefs* pending, const json* root)
      : fields_(fields),
        path_(std::move(path)),
        type_(type),
        error_(error),
        pending_(pending),
        root_(root) {}

  void Field(const char* name, int& v) override {
    const json* j = Get(name);
    if (!j) return;
    // Whole numbers only, written as integers or as floats with no fraction, and within
    // the range of an int: a cast from outside it is undefined.
    constexpr double kMin = std::numeric_limits<int>::min();
    constexpr double kMax = std::numeric_limits<int>::max();
    // Unsigned is asked first because the library's is_number_integer is also true for unsigned
    // values, and a huge one would not survive the conversion to int64_t. So 3000000000 ends here
    // as out of range, -5 goes to the signed branch, 3.0 is taken as 3, and 3.5 is refused.
    if (j->is_number_unsigned()) {
      const auto u = j->get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int>::max()))
        return Fail(name, "out of range (" + j->dump() + ")");
      v = static_cast<int>(u);
    } else if (j->is_number_integer()) {
      const auto i = j->get<int64_t>();
      if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        return Fail(name, "out of range (" + j->dump() + ")");
      v = static_cast<int>(i);
    } else if (j->is_number_float() && std::floor(j->get<double>()) == j->get<double>()) {
      const double d = j->get<double>();
      if (d < kMin || d > kMax) return Fail(name, "out of range (" + j->dump() + ")");
      v = static_cast<int>(d);
    } else {
      Fail(name, "expected a whole number");
    }
  }
  void Field(const char* name, float& v) override {
    const json* j = Get(name);
    if (!j) return;
    if (!j->is_number()) return Fail(name, "expected a number");
    if (!ReadFloat(*j, v)) Fail(name, "out of range (" + j->dump() + ")");
  }
  // The ranged forms read with the plain form and then compare, both bounds included. `v` has
  // already been overwritten when the range turns out wrong; during the check it belongs to a
  // throwaway component. A missing field returns early, so a default value is not held against the
  // range.
  void Field(const char* name, int& v, int min, int max) override {
    if (!Get(name)) return;
    Field(name, v);
    if (!error_ && (v < min || v > max)) OutOfRange(name, min, max);
  }
  void Field(const char* name, float& v, float min, float max) override {
    if (!Get(name)) return;
    Field(name, v);
    if (!error_ && !(v >= min && v <= max)) OutOfRange(name, min, max);
  }
  void Field(const char* name, Vec2& v, float min, float max) override {
    if (!Get(name)) return;
    Field(name, v);
    if (!error_ && !(v.x >= min && v.x <= max && v.y >= min && v.y <= max))
      OutOfRange(name, min, max);
  }
  void Field(const char* name, bool& v) override {
    if (const json* j = Get(name))
      j->is_boolean() ? void(v = j->get<bool>()) : Fail(name, "expected true or false");
  }
  void Field(const char* name, std::string& v) override {
    if (const json* j = Get(name))
      j->is_string() ? void(v = j->get<std::string>()) : Fail(name, "expected a string");
  }
  void Field(const char* name, Vec2& v) override {
    float f[2];
    if (const json* j = Get(name))
      ReadFloats(*j, f, 2, 2) ? void(v = {f[0], f[1]}) : Fail(name, "expected [x, y]");
  }
  void Field(const char* name, Vec3& v) override {
    float f[3];
    if (const json* j = Get(name))
      ReadFloats(*j, f, 3, 3) ? void(v = {f[0], f[1], f[2]}) : Fail(name, "expected [x, y, z]");
  }
  void Field(const char* name, Color& v) override {
    // Alpha starts at 1 and is overwritten only when the list has a fourth number, so [1, 0, 0]
    // reads as opaque red.
    float f[4] = {1, 1, 1, 1};
    if (const json* j = Get(name))
      ReadFloats(*j, f, 3, 4) ? void(v = {f[0], f[1], f[2], f[3]})
                              : Fail(name, "expected [r, g, b, a]");
  }
  void Field(const char* name, std::vector<std::string>& v) override {
    const json* j = Get(name);
    if (!j) return;
    if (!j->is_array()) return Fail(name, "expected a list of strings");
    // Gathered aside and moved in at the end, so a bad entry halfway leaves `v` as it was.
    std::vector<std::string> out;
    for (auto& e : *j) {
      if (!e.is_string()) return Fail(name, "expected a list of strings");
      out.push_back(e.get<std::string>());
    }
    v = std::move(out);
  }
  void Field(const char* name, Ref<GameObject>& v) override {
    // The captureless lambda becomes a plain function pointer that knows the real type behind
    // `slot`. This lets ComponentRef treat every kind of reference alike, through void*.
    ComponentRef(
        name, nullptr, [](void* slot, GameObject* t) { *static_cast<Ref<GameObject>*>(slot) = t; },
        &v);
  }
  void Field(const char* name, std::vector<Ref<GameObject>>& v) override {
    ComponentRefList(
        name, {},
        [](void* slot, std::vector<GameObject*>& targets) {
          auto& list = *static_cast<std::vector<Ref<GameObject>>*>(slot);
          list.assign(targets.begin(), targets.end());
        },
        &v);
  }

  // Keys of the component that no field consumed.
  void CheckUnknown() {
    // Must run after the component's Fields, since the consumed names are gathered there; called
    // earlier, it would report every field but "type". It catches misspelled names, which would
    // otherwise just leave the default in place.
    for (auto it = fields_.begin(); it != fields_.end(); ++it)
      if (it.key() != "type" && !consumed_.count(it.key()))
        Fail(it.key().c_str(), std::string("unknown field of ") + type_);
  }

 protected:
  void ComponentRef(const char* name, GameObject*, void (*assign)(void*, GameObject*),
                    void* slot) override {
    const json* j = Get(name);
    if (!j) return;
    if (!j->is_null() && !j->is_string()) return Fail(name, "expected an object path or null");
    if (j->is_string()) CheckPath(name, j->get_ref<const std::string&>());
    // Checking stops here: the path has been looked up in the JSON, and there is no object to
    // point at.
    if (!pending_) return;
    if (j->is_null()) {
      assign(slot, nullptr);
      return;
    }
    std::string path = j->get<std::string>();
    // The target may be a later sibling that is not built yet, so the assignment is put off. The
    // closure keeps the raw `slot` pointer into the component, which must therefore stay alive and
    // in place until Instantiate has run the list.
    pending_->push_back(
        [assign, slot, path](GameObject* root) { assign(slot, ResolvePath(root, path)); });
  }
  void ComponentRefList(const char* name, std::vector<GameObject*>,
                        void (*assign)(void*, std::vector<GameObject*>&), void* slot) override {
    const json* j = Get(name);
    if (!j) return;
    if (!j->is_array()) return Fail(name, "expected a list of object paths");
    std::vector<std::optional<std::string>> paths;
    // Null entries keep their place: "a", null, "b" gives three targets with an empty one in the
    // middle. A string whose path failed just returns, because CheckPath has already recorded the
    // more exact message.
    for (auto& e : *j) {
      if (e.is_null())
        paths.emplace_back();
      else if (e.is_string() && CheckPath(name, e.get_ref<const std::string&>()))
        paths.emplace_back(e.get<std::string>());
      else if (e.is_string())
        return;
      else
        return Fail(name, "expected a list of object paths");
    }
    if (!pending_) return;
    pending_->push_back([assign, slot, paths](GameObject* root) {
      std::vector<GameObject*> targets;
      for (auto& p : paths) targets.push_back(p ? ResolvePath(root, *p) : nullptr);
      assign(slot, targets);
    });
  }

 private:
  const json* Get(const char* name) {
    // Noted even when the key is absent, and harmlessly twice when a ranged form calls the plain
    // one. Null means the field is absent, and callers then leave the component's own default
    // untouched.
    consumed_.insert(name);
    auto it = fields_.find(name);
    return it == fields_.end() ? nullptr : &*it;
  }
  // While checking: a path must lead to an object of the template.
  bool CheckPath(const char* name, const std::string& path) {
    if (!root_ || JsonPathExists(*root_, path)) return true;
    Fail(name, "no object at path \"" + path + "\" in this template");
    return false;
  }
  template <class Number>
  void OutOfRange(const char* name, Number min, Number max) {
    std::ostringstream allowed;
    allowed << min << " ... " << max;
    // Only reached after Get has found the field, so at() does not throw. The value is shortened
    // so that a long one cannot flood the message.
    Fail(name, "out of range (" + Excerpt(fields_.at(name).dump(), 60) + "; allowed " +
                   allowed.str() + ")");
  }
  void Fail(const char* name, const std::string& message) {
    if (error_) return;  // the first problem is the one reported
    auto path = path_;
    path.push_back(name);
    error_ = TemplateError{path, "\"" + std::string(name) + "\": " + message};
  }

  const json& fields_;
  std::vector<std::string> path_;
  const char* type_;
  // A reference to the caller's error, shared by all readers of one check; an error set here also
  // ends the loops of ValidateNode. Like `fields_`, it must outlive the reader.
  std::optional<TemplateError>& error_;
  PendingRefs* pending_;
  const json* root_;
  std::set<std::string> consumed_;
};

// The saving counterpart of FieldReader: it puts each field into `out` in the shape the reader
// accepts. References are written as paths from `root`, the object being saved, and not from the
// component's own object.
class FieldWriter : public FieldVisitor {
 public:
  FieldWriter(json& out, const GameObject& root) : out_(out), root_(root) {}
  void Field(const char* n, int& v) override { out_[n] = v; }
  void Field(const char* n, float& v) override { out_[n] = v; }
  void Field(const char* n, bool& v) override { out_[n] = v; }
  void Field(const char* n, std::string& v) override { out_[n] = v; }
  void Field(const char* n, Vec2& v) override { out_[n] = {v.x, v.y}; }
  void Field(const char* n, Vec3& v) override { out_[n] = {v.x, v.y, v.z}; }
  void Field(const char* n, Color& v) override { out_[n] = {v.r, v.g, v.b, v.a}; }
  void Field(const char* n, std::vector<std::string>& v) override { out_[n] = v; }
  void Field(const char* n, Ref<GameObject>& v) override { out_[n] = PathOf(v.get()); }
  void Field(const char* n, std::vector<Ref<GameObject>>& v) override {
    json list = json::array();
    for (auto& r : v) list.push_back(PathOf(r.get()));
    out_[n] = list;
  }

 protected:
  void ComponentRef(const char* n, GameObject* current, void (*)(void*, GameObject*),
                    void*) override {
    out_[n] = PathOf(current);
  }
  void ComponentRefList(const char* n, std::vector<GameObject*> current,
                        void (*)(void*, std::vector<GameObject*>&), void*) override {
    json list = json::array();
    for (auto* o : current) list.push_back(PathOf(o));
    out_[n] = list;
  }

 private:
  json PathOf(const GameObject* o) const {
    // No target and a target outside the saved tree both become null, as a path cannot express the
    // latter. A reference to the root becomes the empty string, which ResolvePath turns back into
    // the root.
    if (!o) return nullptr;
    auto p = PathFromRoot(root_, o);
    return p ? json(*p) : json(nullptr);
  }
  json& out_;
  const GameObject& root_;
};

// A template is a few levels deep; a bound keeps a hostile file from exhausting the stack
// here and in Build.
constexpr size_t kMaxTemplateDepth = 64;

// Checks one node and everything below it, stopping at the first problem. `root` is passed along
// unchanged because object paths start there; `path` is the pointer to `node` and is the same
// again when the call returns.
void ValidateNode(const json& root, const json& node, std::vector<std::string>& path,
                  std::optional<TemplateError>& error) {
  auto fail = [&](std::string key, std::string message) {
    if (error) return;
    auto p = path;
    if (!key.empty()) p.push_back(std::move(key));
    error = TemplateError{p, std::move(message)};
  };
  if (!node.is_object()) return fail("", "expected an object node");
  // Each level adds two tokens, "children" and an index, so half the size is the depth. The root
  // has depth 0 and a node with 128 tokens has depth 64 and is refused, which leaves 64 levels.
  if (path.size() / 2 >= kMaxTemplateDepth)
    return fail("", "nested deeper than " + std::to_string(kMaxTemplateDepth) + " levels");
  // The library keeps object keys sorted, so the first problem found is first by key and not by
  // place in the text: "children" is checked before "components", and both before "name".
  for (auto it = node.begin(); it != node.end() && !error; ++it) {
    const std::string& key = it.key();
    const json& v = it.value();
    float f[3];
    if (key == "name" || key == "tag") {
      if (!v.is_string()) fail(key, "\"" + key + "\": expected a string");
    } else if (key == "active") {
      if (!v.is_boolean()) fail(key, "\"active\": expected true or false");
    } else if (key == "position" || key == "rotation" || key == "scale") {
      if (!ReadFloats(v, f, 3, 3)) fail(key, "\"" + key + "\": expected [x, y, z]");
    } else if (key == "components") {
      if (!v.is_array()) return fail(key, "\"components\": expected a list");
      for (size_t i = 0; i < v.size() && !error; ++i) {
        auto cp = path;
        cp.push_back("components");
        cp.push_back(std::to_string(i));
        const json& c = v[i];
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
          error = TemplateError{cp, "a component needs a \"type\" string"};
          return;
        }
        std::string type = c["type"].get<std::string>();
        // A throwaway component, made only so that its Fields can tell which fields exist, of what
        // type and in what range. The values read land in it and go away with it.
        auto probe = ComponentRegistry::Global().Create(type);
        if (!probe) {
          cp.push_back("type");
          error = TemplateError{cp, "unknown component \"" + type + "\""};
          return;
        }
        FieldReader reader(c, cp, probe->TypeName(), error, nullptr, &root);
        probe->Fields(reader);
        reader.CheckUnknown();
      }
    } else if (key == "children") {
      if (!v.is_array()) return fail(key, "\"children\": expected a list");
      for (size_t i = 0; i < v.size() && !error; ++i) {
        path.push_back("children");
        path.push_back(std::to_string(i));
        ValidateNode(root, v[i], path, error);
        path.resize(path.size() - 2);
      }
    } else {
      fail(key, "unknown key \"" + key + "\"");
    }
  }
}

// A missing or malformed vector gives `fallback`. In a checked template only the missing case
// occurs.
Vec3 ReadVec3(const json& node, const char* key, Vec3 fallback) {
  auto it = node.find(key);
  if (it == node.end()) return fallback;
  float f[3];
  return ReadFloats(*it, f, 3, 3) ? Vec3{f[0], f[1], f[2]} : fallback;
}

// Creates the node's object, then its components, then its children in list order, which is what
// makes child indexes in paths match. It relies on ValidateNode for the types of values, for known
// component names and for a bounded depth, and tests none of them again.
GameObject* Build(World& world, const json& node, GameObject* parent, PendingRefs& pending) {
  GameObject* o = world.CreateObject(node.value("name", std::string("Object")), parent);
  if (node.contains("tag")) o->SetTag(node["tag"].get<std::string>());
  if (!node.value("active", true)) o->SetActive(false);  // before components: they wake later
  o->SetLocalPosition(ReadVec3(node, "position", {}));
  o->SetLocalEulerAngles(ReadVec3(node, "rotation", {}));
  o->SetLocalScale(ReadVec3(node, "scale", {1, 1, 1}));
  if (auto it = node.find("components"); it != node.end()) {
    for (auto& c : *it) {
      auto component = ComponentRegistry::Global().Create(c["type"].get<std::string>());
      Component* added = o->AddComponent(std::move(component));
      // The same fields already passed this reader in Parse, so no error is expected and none is
      // reported. With `pending` set and no root node, the reader fills in values and queues
      // references without looking up paths.
      std::optional<TemplateError> ignored;
      FieldReader reader(c, {}, added->TypeName(), ignored, &pending, nullptr);
      added->Fields(reader);
    }
  }
  if (auto it = node.find("children"); it != node.end())
    for (auto& child : *it) Build(world, child, o, pending);
  return o;
}

// Leaves out what Build would assume anyway: no tag, active, zero rotation and a scale of one.
// Those defaults must stay equal to the ones in Build, or a saved object would come back
// different.
json NodeToJson(const GameObject& o, const GameObject& root) {
  json node = json::object();
  node["name"] = o.name();
  if (!o.tag().empty()) node["tag"] = o.tag();
  if (!o.activeSelf()) node["active"] = false;
  Vec3 p = o.localPosition(), r = o.localEulerAngles(), s = o.localScale();
  node["position"] = {p.x, p.y, p.z};
  if (r != Vec3{}) node["rotation"] = {r.x, r.y, r.z};
  if (s != Vec3{1, 1, 1}) node["scale"] = {s.x, s.y, s.z};
  json components = json::array();
  for (auto& c : o.components()) {
    if (!ComponentRegistry::Global().Has(c->TypeName())) continue;  // not a saved kind
    json cj = json::object();
    cj["type"] = c->TypeName();
    FieldWriter writer(cj, root);
    c->Fields(writer);
    components.push_back(cj);
  }
  if (!components.empty()) node["components"] = components;
  json children = json::array();
  for (int i = 0; i < o.childCount(); ++i) {
    const GameObject* child = o.GetChild(i);
    if (child->destroyPending()) continue;  // going at the end of this frame
    children.push_back(NodeToJson(*child, root));
  }
  if (!children.empty()) node["children"] = children;
  return node;
}

}  // namespace

ComponentRegistry& ComponentRegistry::Global() {
  // Made at the first call, so it is ready even when called while static objects of other source
  // files are still being constructed.
  static ComponentRegistry registry;
  return registry;
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view type) const {
  auto it = factories_.find(std::string(type));
  return it == factories_.end() ? nullptr : it->second();
}

Vec3 ObjectTemplate::position() const {
  return ReadVec3(root_, "position", {});
}
Vec3 ObjectTemplate::rotation() const {
  return ReadVec3(root_, "rotation", {});
}

// A file in the player's folder hides the one of the same name in the assets. With the error code,
// exists does not throw, and a failed lookup counts as not there.
std::filesystem::path TemplateLibrary::FileFor(std::string_view path) const {
  const std::string name = std::string(path) + ".json";
  if (!playerFolder_.empty()) {
    std::error_code ec;
    if (std::filesystem::exists(playerFolder_ / name, ec)) return playerFolder_ / name;
  }
  return assets_ / name;
}

// Must choose the same place as WriteFile, which makes its own decision when Save runs.
std::filesystem::path TemplateLibrary::SaveFileFor(std::string_view path) const {
  return saveInPlayerFolder_ ? playerFolder_ / (std::string(path) + ".json") : FileFor(path);
}

void TemplateLibrary::SetPlayerFolder(std::filesystem::path folder, bool saveThere) {
  playerFolder_ = std::move(folder);
  // Saving there needs a folder, so an empty one turns the flag off. The cache is keyed by
  // template path alone, and the same path may now lead to another file, so the old entries have
  // to go.
  saveInPlayerFolder_ = saveThere && !playerFolder_.empty();
  cache_.clear();
}

std::shared_ptr<const ObjectTemplate> TemplateLibrary::Load(std::string_view path) {
  if (auto it = cache_.find(path); it != cache_.end()) return it->second;
  std::filesystem::path file = FileFor(path);
  std::string shown = std::string(path) + ".json";
  if (!StaysInsideItsFolder(path)) {
    LogWarning(shown + ": names a file outside the assets folder; not loaded");
    return nullptr;
  }
  std::string text, why;
  if (!ReadWholeFile(file, kMaxTemplateBytes, text, why)) {
    LogWarning(shown + ": the template cannot be read (" + file.string() + ": " + why + ")");
    return nullptr;
  }
  auto tpl = Parse(text, shown);
  // Only successes are kept. A file that failed is read again, and warned about again, on the next
  // Load, so a corrected file is picked up without clearing anything.
  if (tpl) cache_.emplace(std::string(path), tpl);
  return tpl;
}

std::shared_ptr<const ObjectTemplate> TemplateLibrary::Parse(const std::string& text,
                                                             const std::string& sourceName,
                                                             std::string* whyNot) {
  // The reason goes either to the caller or to the log, not to both. It returns null so that a
  // refusal can be returned in one statement.
  const auto refuse = [whyNot](const std::string& line) {
    if (whyNot)
      *whyNot = line;
    else
      LogWarning(line);
    return nullptr;
  };
  std::string parseError;
  std::optional<json> parsed = ParseJsonText(text, parseError);
  if (!parsed) return refuse(sourceName + ": not valid JSON " + parseError);
  json root = std::move(*parsed);
  std::optional<TemplateError> error;
  std::vector<std::string> path;
  ValidateNode(root, root, path, error);
  if (error) {
    // The error carries a path of tokens, which is looked up in the original text to give a
    // position, so the message starts like "a.json:4:7: ". This is why the text is still needed
    // after parsing.
    auto [line, column] = LocateJsonValue(text, error->path);
    return refuse(sourceName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                  error->message);
  }
  auto tpl = std::shared_ptr<ObjectTemplate>(new ObjectTemplate());
  tpl->source_ = sourceName;
  tpl->root_ = std::move(root);
  return tpl;
}

namespace {

using TypeSet = std::set<std::string, std::less<>>;

// Builds the same index form that object paths use: child 2 of the root is "2", and its child 0 is
// "2/0".
std::string ChildPath(const std::string& path, size_t index) {
  return path.empty() ? std::to_string(index) : path + "/" + std::to_string(index);
}

// The components of `node` and its children whose type is not in `types`. Templates are
// validated, so every component has its "type" string.
void ListOtherComponents(const json& node, const TypeSet& types, const std::string& path,
                         std::vector<TemplateLibrary::DroppedComponent>& out) {
  if (auto it = node.find("components"); it != node.end())
    for (const json& component : *it)
      if (const auto& type = component.at("type").get_ref<const std::string&>(); !types.count(type))
        out.push_back({type, path});
  if (auto it = node.find("children"); it != node.end())
    for (size_t i = 0; i < it->size(); ++i)
      ListOtherComponents((*it)[i], types, ChildPath(path, i), out);
}

// Only components go; the nodes stay, even when left with an empty list, so child indexes and the
// object paths in the remaining components still lead to the same objects.
void RemoveOtherComponents(json& node, const TypeSet& types) {
  if (auto it = node.find("components"); it != node.end()) {
    json kept = json::array();
    for (json& component : *it)
      if (types.count(component.at("type").get_ref<const std::string&>()))
        kept.push_back(std::move(component));
    *it = std::move(kept);
  }
  if (auto it = node.find("children"); it != node.end())
    for (json& child : *it) RemoveOtherComponents(child, types);
}

}  // namespace

// Returns `tpl` itself when nothing has to go, and null for null. What was removed is added to the
// end of `dropped`, so the caller can gather the results of several templates in one list; that is
// why sizes are compared rather than testing for empty.
std::shared_ptr<const ObjectTemplate> TemplateLibrary::KeepComponents(
    std::shared_ptr<const ObjectTemplate> tpl, const TypeSet& types,
    std::vector<DroppedComponent>& dropped) {
  if (!tpl) return tpl;
  // Looked through first: a template that is fine (nearly always) is not copied.
  const size_t before = dropped.size();
  ListOtherComponents(tpl->root_, types, "", dropped);
  if (dropped.size() == before) return tpl;
  auto kept = std::shared_ptr<ObjectTemplate>(new ObjectTemplate());
  kept->source_ = tpl->source_;
  // A full copy, because the template is shared and const: the cache and other holders must keep
  // seeing it whole.
  kept->root_ = tpl->root_;
  RemoveOtherComponents(kept->root_, types);
  return kept;
}

GameObject* TemplateLibrary::Instantiate(World& world, const ObjectTemplate& tpl,
                                         GameObject* parent) {
  // Declared first so that it outlives everything below: it spans both the building and the
  // resolving of references.
  World::AwakeBatch batch(world);
  PendingRefs pending;
  GameObject* root = Build(world, tpl.root(), parent, pending);
  // Resolved from the new root and not from `parent`, so paths stay within the template wherever
  // it is attached.
  for (auto& resolve : pending) resolve(root);
  return root;
}

GameObject* TemplateLibrary::Instantiate(World& world, const ObjectTemplate& tpl, Vec3 position,
                                         Vec3 eulerAngles) {
  // Opened around the inner Instantiate, whose own batch ends when it returns; this one still
  // covers the setting of position and rotation, which replace those of the template's root.
  World::AwakeBatch batch(world);
  GameObject* root = Instantiate(world, tpl, nullptr);
  root->SetPosition(position);
  root->SetEulerAngles(eulerAngles);
  return root;
}

nlohmann::json TemplateLibrary::ToJson(const GameObject& root) {
  return NodeToJson(root, root);
}

std::string TemplateLibrary::Text(const GameObject& root) {
  return ToJson(root).dump(1) + '\n';
}

bool TemplateLibrary::WriteFile(std::string_view relative, std::string_view bytes,
                                std::string& error) {
  // As Load finds files: the player's folder when it holds the file, else the assets.
  std::error_code ec;
  const bool toPlayer =
      saveInPlayerFolder_ || (!playerFolder_.empty() &&
                              std::filesystem::exists(playerFolder_ / std::string(relative), ec));
  if (!toPlayer) {
    const std::filesystem::path file = assets_ / std::string(relative);
    // The error code is not looked at here; whether the save worked is decided by the write that
    // follows.
    std::filesystem::create_directories(file.parent_path(), ec);
    return ReplaceFileWhole(file, bytes, error);
  }
  // The player's folder is shared with other games (an import keeping its level, a
  // removal): the write waits for its lock, and goes down folder by folder without links.
  std::optional<InsideFolder> folder = InsideFolder::Open(playerFolder_, true, error);
  if (!folder) return false;
  // Taken on the top folder and held to the end of the function, while `folder` moves on to the
  // subfolders.
  std::optional<FolderLock> lock = folder->Lock(error);
  if (!lock) return false;
  std::string rest(relative);
  // Each round opens, or creates, the first folder of `rest` and cuts it off: "a/b/c.json" opens
  // "a", then "b" inside it, and leaves "c.json" as the file to write.
  for (size_t slash; (slash = rest.find('/')) != std::string::npos; rest.erase(0, slash + 1)) {
    std::optional<InsideFolder> sub = folder->Sub(rest.substr(0, slash), true, error);
    if (!sub) return false;
    folder = std::move(sub);
  }
  return folder->WriteWhole(rest, bytes, error);
}

bool TemplateLibrary::Save(const GameObject& root, std::string_view path) {
  std::string error;
  if (!WriteFile(std::string(path) + ".json", Text(root), error)) {
    LogError(std::string(path) + ".json: cannot be saved: " + error);
    return false;
  }
  // The next Load must read the new file. Templates already handed out are shared pointers and
  // keep their old content. After a failed save the entry stays, since control does not get here.
  cache_.erase(std::string(path));
  return true;
}

}  // namespace zb
