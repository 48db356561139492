#include "platform/templates.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/world.h"

namespace zb {
namespace {

using json = nlohmann::json;

struct TemplateError {
  std::vector<std::string> path;  // JSON pointer tokens of the offending value
  std::string message;
};

using PendingRefs = std::vector<std::function<void(GameObject* root)>>;

GameObject* ResolvePath(GameObject* root, const std::string& path) {
  GameObject* at = root;
  size_t start = 0;
  while (at && start < path.size()) {
    size_t slash = path.find('/', start);
    std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    char* end = nullptr;
    long index = std::strtol(part.c_str(), &end, 10);
    if (part.empty() || *end != '\0') return nullptr;
    at = at->GetChild(static_cast<int>(index));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return at;
}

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

bool ReadFloats(const json& j, float* out, size_t minCount, size_t maxCount) {
  if (!j.is_array() || j.size() < minCount || j.size() > maxCount) return false;
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return false;
    out[i] = j[i].get<float>();
  }
  return true;
}

// Reads a component's fields from its JSON object; with `pending` null it only checks.
class FieldReader : public FieldVisitor {
 public:
  FieldReader(const json& fields, std::vector<std::string> path, const char* type,
              std::optional<TemplateError>& error, PendingRefs* pending)
      : fields_(fields), path_(std::move(path)), type_(type), error_(error), pending_(pending) {}

  void Field(const char* name, int& v) override {
    if (const json* j = Get(name)) {
      if (j->is_number_integer() || j->is_number_unsigned())
        v = j->get<int>();
      else if (j->is_number_float() && std::floor(j->get<double>()) == j->get<double>())
        v = static_cast<int>(j->get<double>());
      else
        Fail(name, "expected a whole number");
    }
  }
  void Field(const char* name, float& v) override {
    if (const json* j = Get(name))
      j->is_number() ? void(v = j->get<float>()) : Fail(name, "expected a number");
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
    float f[4] = {1, 1, 1, 1};
    if (const json* j = Get(name))
      ReadFloats(*j, f, 3, 4) ? void(v = {f[0], f[1], f[2], f[3]})
                              : Fail(name, "expected [r, g, b, a]");
  }
  void Field(const char* name, std::vector<std::string>& v) override {
    const json* j = Get(name);
    if (!j) return;
    if (!j->is_array()) return Fail(name, "expected a list of strings");
    std::vector<std::string> out;
    for (auto& e : *j) {
      if (!e.is_string()) return Fail(name, "expected a list of strings");
      out.push_back(e.get<std::string>());
    }
    v = std::move(out);
  }
  void Field(const char* name, Ref<GameObject>& v) override {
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
    if (!pending_) return;
    if (j->is_null()) {
      assign(slot, nullptr);
      return;
    }
    std::string path = j->get<std::string>();
    pending_->push_back(
        [assign, slot, path](GameObject* root) { assign(slot, ResolvePath(root, path)); });
  }
  void ComponentRefList(const char* name, std::vector<GameObject*>,
                        void (*assign)(void*, std::vector<GameObject*>&), void* slot) override {
    const json* j = Get(name);
    if (!j) return;
    if (!j->is_array()) return Fail(name, "expected a list of object paths");
    std::vector<std::optional<std::string>> paths;
    for (auto& e : *j) {
      if (e.is_null())
        paths.emplace_back();
      else if (e.is_string())
        paths.emplace_back(e.get<std::string>());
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
    consumed_.insert(name);
    auto it = fields_.find(name);
    return it == fields_.end() ? nullptr : &*it;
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
  std::optional<TemplateError>& error_;
  PendingRefs* pending_;
  std::set<std::string> consumed_;
};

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
    if (!o) return nullptr;
    auto p = PathFromRoot(root_, o);
    return p ? json(*p) : json(nullptr);
  }
  json& out_;
  const GameObject& root_;
};

void ValidateNode(const json& node, std::vector<std::string>& path,
                  std::optional<TemplateError>& error) {
  auto fail = [&](std::string key, std::string message) {
    if (error) return;
    auto p = path;
    if (!key.empty()) p.push_back(std::move(key));
    error = TemplateError{p, std::move(message)};
  };
  if (!node.is_object()) return fail("", "expected an object node");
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
        auto probe = ComponentRegistry::Global().Create(type);
        if (!probe) {
          cp.push_back("type");
          error = TemplateError{cp, "unknown component \"" + type + "\""};
          return;
        }
        FieldReader reader(c, cp, probe->TypeName(), error, nullptr);
        probe->Fields(reader);
        reader.CheckUnknown();
      }
    } else if (key == "children") {
      if (!v.is_array()) return fail(key, "\"children\": expected a list");
      for (size_t i = 0; i < v.size() && !error; ++i) {
        path.push_back("children");
        path.push_back(std::to_string(i));
        ValidateNode(v[i], path, error);
        path.resize(path.size() - 2);
      }
    } else {
      fail(key, "unknown key \"" + key + "\"");
    }
  }
}

Vec3 ReadVec3(const json& node, const char* key, Vec3 fallback) {
  auto it = node.find(key);
  if (it == node.end()) return fallback;
  float f[3];
  return ReadFloats(*it, f, 3, 3) ? Vec3{f[0], f[1], f[2]} : fallback;
}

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
      std::optional<TemplateError> ignored;
      FieldReader reader(c, {}, added->TypeName(), ignored, &pending);
      added->Fields(reader);
    }
  }
  if (auto it = node.find("children"); it != node.end())
    for (auto& child : *it) Build(world, child, o, pending);
  return o;
}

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

std::filesystem::path TemplateLibrary::FileFor(std::string_view path) const {
  return assets_ / (std::string(path) + ".json");
}

std::shared_ptr<const ObjectTemplate> TemplateLibrary::Load(std::string_view path) {
  if (auto it = cache_.find(path); it != cache_.end()) return it->second;
  std::filesystem::path file = FileFor(path);
  std::string shown = std::string(path) + ".json";
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    LogWarning(shown + ": no such template (looked for " + file.string() + ")");
    return nullptr;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  auto tpl = Parse(ss.str(), shown);
  if (tpl) cache_.emplace(std::string(path), tpl);
  return tpl;
}

std::shared_ptr<const ObjectTemplate> TemplateLibrary::Parse(const std::string& text,
                                                             const std::string& sourceName) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error& e) {
    // The library's message carries "line L, column C" of the fault.
    std::string what = e.what();
    auto at = what.find("line ");
    LogWarning(sourceName + ": not valid JSON" +
               (at != std::string::npos ? " at " + what.substr(at) : ": " + what));
    return nullptr;
  }
  std::optional<TemplateError> error;
  std::vector<std::string> path;
  ValidateNode(root, path, error);
  if (error) {
    auto [line, column] = LocateJsonValue(text, error->path);
    LogWarning(sourceName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
               error->message);
    return nullptr;
  }
  auto tpl = std::shared_ptr<ObjectTemplate>(new ObjectTemplate());
  tpl->source_ = sourceName;
  tpl->root_ = std::move(root);
  return tpl;
}

GameObject* TemplateLibrary::Instantiate(World& world, const ObjectTemplate& tpl,
                                         GameObject* parent) {
  World::AwakeBatch batch(world);
  PendingRefs pending;
  GameObject* root = Build(world, tpl.root(), parent, pending);
  for (auto& resolve : pending) resolve(root);
  return root;
}

GameObject* TemplateLibrary::Instantiate(World& world, const ObjectTemplate& tpl, Vec3 position,
                                         Vec3 eulerAngles) {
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

bool TemplateLibrary::Save(const GameObject& root, std::string_view path) {
  std::filesystem::path file = FileFor(path);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::filesystem::path temp = file;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << Text(root);
    if (!out.flush()) {
      LogError(std::string(path) + ".json: cannot be written to " + temp.string());
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    LogError(std::string(path) + ".json: cannot be saved: " + ec.message());
    std::filesystem::remove(temp, ec);
    return false;
  }
  cache_.erase(std::string(path));
  return true;
}

// ---------------------------------------------------------------- error positions

namespace {
// A small scanner that walks JSON text (already known to be valid) and notes where the
// value at a given path starts.
class Locator {
 public:
  Locator(const std::string& s, const std::vector<std::string>& target) : s_(s), target_(target) {}
  std::pair<int, int> Run() {
    Value();
    if (!found_) return {0, 0};
    int line = 1, column = 1;
    for (size_t i = 0; i < *found_ && i < s_.size(); ++i) {
      if (s_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return {line, column};
  }

 private:
  void Space() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  std::string String() {
    std::string out;
    ++i_;  // opening quote
    while (i_ < s_.size() && s_[i_] != '"') {
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) {
        out += s_[i_ + 1];
        i_ += 2;
      } else {
        out += s_[i_++];
      }
    }
    ++i_;
    return out;
  }
  // Walks the comma-separated items of an object or array up to `close`.
  template <class ReadItem>
  void Items(char close, ReadItem readItem) {
    ++i_;  // the opening bracket
    Space();
    while (i_ < s_.size() && s_[i_] != close) {
      readItem();
      Space();
      if (i_ < s_.size() && s_[i_] == ',') ++i_;
      Space();
      if (found_) return;
    }
    ++i_;
  }
  void Value() {
    Space();
    if (found_ || i_ >= s_.size()) return;
    if (path_ == target_) found_ = i_;
    char c = s_[i_];
    if (c == '{') {
      Items('}', [&] {
        std::string key = String();
        Space();
        ++i_;  // colon
        path_.push_back(key);
        Value();
        path_.pop_back();
      });
    } else if (c == '[') {
      size_t index = 0;
      Items(']', [&] {
        path_.push_back(std::to_string(index++));
        Value();
        path_.pop_back();
      });
    } else if (c == '"') {
      String();
    } else {
      while (i_ < s_.size() && !std::strchr(",]} \t\r\n", s_[i_])) ++i_;
    }
  }

  const std::string& s_;
  const std::vector<std::string>& target_;
  std::vector<std::string> path_;
  size_t i_ = 0;
  std::optional<size_t> found_;
};
}  // namespace

std::pair<int, int> LocateJsonValue(const std::string& text, const std::vector<std::string>& path) {
  return Locator(text, path).Run();
}

}  // namespace zb
