#pragma once
// Object templates: trees of objects stored as JSON and loaded by path without the
// extension ("Maps/3" is <assets>/Maps/3.json), then copied into a scene. A live subtree
// can be saved as a template (the authoring mode saves its maps this way).
//
// A template file is one object node:
//   { "name": "LineCenter", "tag": "line", "active": true,
//     "position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1],
//     "components": [ { "type": "TiledSprite", "picture": "line_straight", ... } ],
//     "children": [ { ...node... } ] }
// Every key is optional. Component fields are the ones the component lists in Fields();
// a number that does not fit its field (an int field given 1e300) is a bad file.
//
// References to objects of the same template are object paths from its root, or null.
// A path is steps split by '/'; a step of digits only is a child index, any other step
// is the name of the first child so named: "" is the root itself, "1/0" child 0 of
// child 1, "Panel/Button" the child "Button" of the child "Panel", "Panel/0" child 0 of
// "Panel". Saved templates always hold index paths; names are for files written by hand
// (a child named with digits only, or with a '/', is reached by its index). A path that
// leads to no object of the template is a bad file.
//
// A bad file (not JSON, a wrong type, an unknown key or component, nesting deeper than
// 64 levels of children) gives one line naming the file, the line and the column, and
// nothing is created.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/component.h"
#include "platform/math.h"

namespace zb {

class GameObject;
class World;

// Component types that templates can create, by their registered names.
class ComponentRegistry {
 public:
  static ComponentRegistry& Global();
  template <class T>
  void Register() {
    factories_[T::kTypeName] = [] { return std::unique_ptr<Component>(new T()); };
  }
  std::unique_ptr<Component> Create(std::string_view type) const;
  bool Has(std::string_view type) const { return factories_.count(std::string(type)) > 0; }

 private:
  std::map<std::string, std::function<std::unique_ptr<Component>()>> factories_;
};

// A parsed, validated template. Immutable; shared by every copy made from it.
class ObjectTemplate {
 public:
  const std::string& source() const { return source_; }
  const nlohmann::json& root() const { return root_; }
  // The root node's stored position and rotation (Euler degrees).
  Vec3 position() const;
  Vec3 rotation() const;

 private:
  friend class TemplateLibrary;
  std::string source_;
  nlohmann::json root_;
};

class TemplateLibrary {
 public:
  explicit TemplateLibrary(std::filesystem::path assets) : assets_(std::move(assets)) {}

  // Loads (once; then cached) the template at "path" (no extension). Returns null after
  // one line naming the file and the place when the file is missing or bad.
  std::shared_ptr<const ObjectTemplate> Load(std::string_view path);
  // Parses and validates template text; `sourceName` names it in messages. A bad text gives
  // null and one line naming the source and the place: logged, or put in `whyNot` when the
  // caller tells the player itself.
  static std::shared_ptr<const ObjectTemplate> Parse(const std::string& text,
                                                     const std::string& sourceName,
                                                     std::string* whyNot = nullptr);

  // Copies the template into the world: a root at the template's own position and
  // rotation, or, with a parent, a child whose local placement is the template's.
  // Components wake once the whole copy exists.
  static GameObject* Instantiate(World& world, const ObjectTemplate& tpl,
                                 GameObject* parent = nullptr);
  // Copies it as a root at the given world position and rotation.
  static GameObject* Instantiate(World& world, const ObjectTemplate& tpl, Vec3 position,
                                 Vec3 eulerAngles);

  // The subtree as a template node. References to objects outside it become null.
  static nlohmann::json ToJson(const GameObject& root);
  // The bytes Save writes for the subtree.
  static std::string Text(const GameObject& root);
  // Saves the subtree as the template at "path" (written to a temporary file, then
  // renamed). Returns false after one line when it cannot be written.
  bool Save(const GameObject& root, std::string_view path);
  // Writes `bytes` as the file `relative` ("Maps/3.json.bak") where Save writes: into the
  // player's folder (under its lock, never through a link: platform/inside_folder.h) or
  // into the assets. False with one line in `error`.
  bool WriteFile(std::string_view relative, std::string_view bytes, std::string& error);

  // A component that KeepComponents left out: its type and its object's path from the
  // template's root ("" the root, "1/0" child 0 of child 1).
  struct DroppedComponent {
    std::string type;
    std::string objectPath;
  };
  // The template with only the components whose type is in `types`; the others are listed
  // in `dropped`. Returns `tpl` itself when it holds no other. Safe on a worker thread.
  static std::shared_ptr<const ObjectTemplate> KeepComponents(
      std::shared_ptr<const ObjectTemplate> tpl, const std::set<std::string, std::less<>>& types,
      std::vector<DroppedComponent>& dropped);

  // The file Load reads for `path`, and the one Save writes.
  std::filesystem::path FileFor(std::string_view path) const;
  std::filesystem::path SaveFileFor(std::string_view path) const;
  const std::filesystem::path& assets() const { return assets_; }

  // A second folder laid out like the assets (the player's own levels in the data folder):
  // a template it holds is loaded from it rather than from the assets. With
  // `saveThere`, Save writes into it too (the assets of an installed game are not writable).
  void SetPlayerFolder(std::filesystem::path folder, bool saveThere);
  const std::filesystem::path& playerFolder() const { return playerFolder_; }

 private:
  std::filesystem::path assets_;
  std::filesystem::path playerFolder_;
  bool saveInPlayerFolder_ = false;
  std::map<std::string, std::shared_ptr<const ObjectTemplate>, std::less<>> cache_;
};

}  // namespace zb
