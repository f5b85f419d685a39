/*
 * Treats a LightWave scene or a 3MF package as a graph of string nodes and walks it for a path
 * that comes back to itself. Both public checks share FindLoop, which knows nothing of files: it
 * gets the roots and a function that lists a node's successors. For scenes the nodes are file
 * identities, and SceneLoads reads a scene's text when the walk reaches it. For packages they are
 * object ids, taken from the model part by a small tag scanner before the walk starts. LoopText
 * words a longer loop for the reason, which is written only when a check returns false.
 */
#include "host/model/ModelLoops.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/model/LowerCase.h"
#include "host/model/ModelFile.h"
#include "host/model/ZipEntry.h"

namespace marvane_host {

namespace {

namespace fs = std::filesystem;

// The first loop met on a walk from the roots along next(node), as the nodes along it with
// the first again at the end; empty when there is none. A node reached again along another
// way is no loop. Without recursion: a chain may be as long as the file is.
template <class Next>
std::vector<std::string> FindLoop(const std::vector<std::string>& roots, Next next) {
    // A node missing from the map has not been met. OnPath nodes are exactly those in path; Done
    // nodes had all their successors walked without a loop, so reaching one again cannot close
    // one.
    enum class State { OnPath, Done };
    std::unordered_map<std::string, State> state;
    // One level of the walk, in place of a recursive call: the successors are listed once, and at
    // is the next one to follow.
    struct Step {
        std::string node;
        std::vector<std::string> next;
        std::size_t at = 0;
    };
    std::vector<Step> path;
    for (const std::string& root : roots) {
        // Between roots the path is empty, so a root met before is Done and a root given twice is
        // walked once.
        if (!state.emplace(root, State::OnPath).second) continue;
        path.push_back({root, next(root)});
        while (!path.empty()) {
            if (path.back().at == path.back().next.size()) {
                // Marked before the pop, which destroys the step that holds the name.
                state[path.back().node] = State::Done;
                path.pop_back();
                continue;
            }
            std::string node = path.back().next[path.back().at++];
            // emplace leaves an existing entry alone, so seen shows the state from the earlier
            // meeting.
            const auto [seen, added] = state.emplace(node, State::OnPath);
            if (!added && seen->second == State::OnPath) {
                // The way into the loop is cut off: with the path r, a, b, c and c naming a, the
                // result is a, b, c, a.
                const auto from = std::find_if(path.begin(), path.end(),
                                               [&](const Step& step) { return step.node == node; });
                std::vector<std::string> loop;
                for (auto step = from; step != path.end(); ++step)
                    loop.push_back(step->node);
                loop.push_back(std::move(node));
                return loop;
            }
            if (added) {
                // Asked for before the push, because node is moved from there and next would get
                // an emptied name.
                std::vector<std::string> after = next(node);
                path.push_back({std::move(node), std::move(after)});
            }
        }
    }
    return {};
}

// "a holds b, which holds c, which holds a", each node as named.
template <class Name>
std::string LoopText(const std::vector<std::string>& loop, std::string_view verb, Name name) {
    // Needs a loop that is not empty, so callers return before this when FindLoop found none.
    std::string text = name(loop[0]);
    for (std::size_t n = 1; n < loop.size(); ++n)
        text.append(n == 1 ? " " : ", which ").append(verb).append(" ").append(name(loop[n]));
    return text;
}

// The carriage return counts, so lines cut at the newline also lose the one that a CR LF ending
// leaves. The newline does not count.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view TrimmedBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The file named by a "LoadObject NAME" or "LoadObjectLayer LAYER NAME" line, else empty.
std::string_view LoadedName(std::string_view line) {
    line = TrimmedBlanks(line);
    // The blank after the keyword is required, so "LoadObject" does not match a "LoadObjectLayer"
    // line, and a keyword with nothing behind it names no file.
    const auto after = [&](std::string_view keyword) {
        return line.starts_with(keyword) && line.size() > keyword.size() &&
               IsBlank(line[keyword.size()]);
    };
    if (after("LoadObjectLayer")) {
        line = TrimmedBlanks(line.substr(std::string_view("LoadObjectLayer").size()));
        // Only the first blank splits, so names may contain blanks: "1 my set.lws" gives "my
        // set.lws". A layer without a name gives an empty view.
        const std::size_t layerEnd = line.find_first_of(" \t");
        return layerEnd == std::string_view::npos ? std::string_view()
                                                  : TrimmedBlanks(line.substr(layerEnd));
    }
    if (after("LoadObject"))
        return TrimmedBlanks(line.substr(std::string_view("LoadObject").size()));
    return {};
}

bool IsScene(const std::string& path) {
    // The extension is tested first, so the opening word is read only from files that could be
    // scenes.
    if (Lower(fs::path(path).extension().string()) != ".lws") return false;
    const std::string word = ModelFile(path).Head(4);
    return word == "LWSC" || word == "LWMO";
}

// One file however it is named: its device and node.
std::string Identity(const std::string& path) {
    struct stat status {};
    // stat follows symbolic links, so a link and its target are one node. Compared as paths, a
    // scene naming "../d/a.lws" from folder d could get a longer spelling on each round, and the
    // loop would not be seen. Empty when stat fails.
    if (stat(path.c_str(), &status) != 0) return {};
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

std::string Within(const std::string& folder, const std::string& name) {
    // The path operator lets an absolute name replace the folder. An empty folder, as for a top
    // scene given by its bare file name, leaves the name as it is.
    return folder.empty() ? name : (fs::path(folder) / name).string();
}

// The scene graph as FindLoop needs it. An identity must come from Add before Loaded or NameOf
// gets it, since both look it up with at(), which throws for an unknown key. Loaded adds what it
// returns, so the walk keeps to this by itself.
class SceneLoads {
  public:
    explicit SceneLoads(const std::string& top)
        : mTopFolder(fs::path(top).parent_path().string()) {}

    // The scene's identity, once it is known as a scene.
    std::string Add(const std::string& path) {
        std::string identity = Identity(path);
        if (!identity.empty()) mPathOf.emplace(identity, path);
        return identity;
    }

    // The scenes that the scene loads.
    std::vector<std::string> Loaded(const std::string& identity) {
        std::vector<std::string> scenes;
        const std::string scene = mPathOf.at(identity);
        const std::string folder = fs::path(scene).parent_path().string();
        ModelFile file(scene);
        // Without mapped text the scene counts as loading nothing, and the walk goes on with the
        // others.
        const std::string_view text = file.Mapped().value_or(std::string_view());
        for (std::size_t start = 0; start < text.size();) {
            // A last line without a newline ends at the text's size; start then lies one past it
            // and the loop stops.
            const std::size_t end = std::min(text.find('\n', start), text.size());
            const std::string name(LoadedName(text.substr(start, end - start)));
            start = end + 1;
            if (name.empty()) continue;
            std::string slashed = name;
            std::replace(slashed.begin(), slashed.end(), '\\', '/');
            // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is
            // kept. "sets\b.lws" gives "b.lws".
            const std::string alone = slashed.substr(slashed.rfind('/') + 1);
            const std::string found =
                Found({name, Within(mTopFolder, name), Within(mTopFolder, alone), slashed,
                       Within(folder, name)});
            // The first regular file settles the search even when it is no scene; later candidates
            // are then not tried.
            if (!found.empty() && IsScene(found))
                if (std::string loaded = Add(found); !loaded.empty()) scenes.push_back(loaded);
        }
        return scenes;
    }

    std::string NameOf(const std::string& identity) const {
        return fs::path(mPathOf.at(identity)).filename().string();
    }

  private:
    static std::string Found(const std::vector<std::string>& candidates) {
        // With an error code, a candidate that cannot be examined counts as not found instead of
        // throwing.
        std::error_code failed;
        for (const std::string& candidate : candidates)
            if (fs::is_regular_file(candidate, failed)) return candidate;
        return {};
    }

    std::string mTopFolder;
    std::unordered_map<std::string, std::string> mPathOf;  // by identity, the first path met
};

// An element's start or end tag: its name without a namespace prefix, and its attributes.
struct Tag {
    // Both views point into the scanned text, which must outlive the tag.
    std::string_view name;
    std::string_view attributes;
    bool closing = false;
    bool empty = false;  // it closes itself
};

// The next tag from at, past comments, declarations and processing instructions.
std::optional<Tag> NextTag(std::string_view text, std::size_t& at) {
    for (;;) {
        at = text.find('<', at);
        if (at == std::string_view::npos) return std::nullopt;
        const std::string_view rest = text.substr(at);
        // The order of the tests matters: a comment also starts with "<!", but may hold a ">"
        // before its real end.
        const std::string_view end = rest.starts_with("<!--") ? "-->"
                                     : rest.starts_with("<?") ? "?>"
                                     : rest.starts_with("<!") ? ">"
                                                              : "";
        if (end.empty()) break;
        const std::size_t past = text.find(end, at);
        if (past == std::string_view::npos) return std::nullopt;
        at = past + end.size();
    }
    // A ">" inside a quoted value does not end the tag, and a quote is closed only by its own
    // kind.
    std::size_t close = at + 1;
    for (char quote = 0; close < text.size(); ++close) {
        const char c = text[close];
        if (quote != 0)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            break;
    }
    if (close >= text.size()) return std::nullopt;
    Tag tag;
    std::string_view inside = text.substr(at + 1, close - at - 1);
    // Moved past the tag, so that the caller's next call goes on behind it.
    at = close + 1;
    tag.closing = inside.starts_with('/');
    if (tag.closing) inside.remove_prefix(1);
    tag.empty = inside.ends_with('/');
    if (tag.empty) inside.remove_suffix(1);
    const std::size_t nameEnd = std::min(inside.find_first_of(" \t\r\n"), inside.size());
    tag.name = inside.substr(0, nameEnd);
    // "m:object" and "object" become the same name, whatever prefix the file chose.
    if (const std::size_t colon = tag.name.rfind(':'); colon != std::string_view::npos)
        tag.name.remove_prefix(colon + 1);
    tag.attributes = inside.substr(nameEnd);
    return tag;
}

// The value of the attribute of that name (without a namespace prefix), when there is one.
std::optional<std::string_view> Attribute(std::string_view attributes, std::string_view wanted) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t equals = attributes.find('=', at);
        if (equals == std::string_view::npos) return std::nullopt;
        std::string_view name = TrimmedBlanks(attributes.substr(at, equals - at));
        // Attributes may stand on lines of their own; TrimmedBlanks stops at a newline, so
        // newlines and the blanks after them go here.
        while (!name.empty() && (name.front() == '\n' || IsBlank(name.front())))
            name.remove_prefix(1);
        if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos)
            name.remove_prefix(colon + 1);
        const std::size_t open = attributes.find_first_of("\"'", equals);
        if (open == std::string_view::npos) return std::nullopt;
        const std::size_t shut = attributes.find(attributes[open], open + 1);
        if (shut == std::string_view::npos) return std::nullopt;
        if (name == wanted) return attributes.substr(open + 1, shut - open - 1);
        // Going on behind the closing quote keeps an "=" inside a value from being taken for the
        // next attribute's.
        at = shut + 1;
    }
}

// The objects of a 3MF model with the objects that their components name, and the objects
// that the build's items name.
struct ObjectTree {
    // Keyed by the holding object's id. An object without components has no entry.
    std::unordered_map<std::string, std::vector<std::string>> components;
    std::vector<std::string> built;
};

ObjectTree ReadObjectTree(std::string_view model) {
    ObjectTree tree;
    std::optional<std::string> object;  // the object whose element is open
    std::size_t at = 0;
    while (const std::optional<Tag> tag = NextTag(model, at)) {
        // A path attribute points to another part, where the same id may mean a different object;
        // following it here could report a loop that does not exist.
        const auto here = [&] { return !Attribute(tag->attributes, "path"); };
        // A self-closed object opens nothing, as no end tag would follow to reset it. With object
        // 2 open, a component naming 5 adds 5 to the list of 2.
        if (tag->name == "object" && tag->closing) {
            object.reset();
        } else if (tag->name == "object" && !tag->empty) {
            if (const std::optional<std::string_view> id = Attribute(tag->attributes, "id"))
                object = std::string(*id);
        } else if (tag->name == "component" && !tag->closing && object && here()) {
            if (const std::optional<std::string_view> id = Attribute(tag->attributes, "objectid"))
                tree.components[*object].emplace_back(*id);
        } else if (tag->name == "item" && !tag->closing && here()) {
            if (const std::optional<std::string_view> id = Attribute(tag->attributes, "objectid"))
                tree.built.emplace_back(*id);
        }
    }
    return tree;
}

constexpr std::string_view kModelRelationship = "/3dmodel";
constexpr const char* kDefaultModelPart = "3D/3dmodel.model";

// The package's model part: the target of its relationship of that type, else the usual name.
std::string ModelPart(const std::string& package) {
    const std::optional<std::string> relationships = ZipEntry(package, "_rels/.rels");
    std::size_t at = 0;
    // Tests only whether the entry was found; the loop itself ends by the break or the return.
    while (relationships) {
        const std::optional<Tag> tag = NextTag(*relationships, at);
        if (!tag) break;
        if (tag->name != "Relationship" || tag->closing) continue;
        const std::optional<std::string_view> type = Attribute(tag->attributes, "Type");
        const std::optional<std::string_view> target = Attribute(tag->attributes, "Target");
        if (!type || !type->ends_with(kModelRelationship) || !target) continue;
        std::string_view part = *target;
        // The entry is looked up without a leading slash: "/3D/a.model" becomes "3D/a.model".
        while (part.starts_with('/'))
            part.remove_prefix(1);
        return std::string(part);
    }
    return kDefaultModelPart;
}

}  // namespace

bool ScenesLoadWithoutLoop(const std::string& path, std::string& reason) {
    if (!IsScene(path)) return true;
    SceneLoads loads(path);
    const std::string top = loads.Add(path);
    if (top.empty()) return true;
    // Identities are the nodes, so one file named in two ways still closes the loop.
    const std::vector<std::string> loop =
        FindLoop({top}, [&](const std::string& scene) { return loads.Loaded(scene); });
    if (loop.empty()) return true;
    const auto name = [&](const std::string& scene) { return loads.NameOf(scene); };
    // Two entries are one node and its return, a scene loading itself; two scenes loading each
    // other give three.
    reason = loop.size() == 2
                 ? "the scene " + name(loop[0]) + " loads itself"
                 : "its scenes load each other in a loop: " + LoopText(loop, "loads", name);
    return false;
}

bool ComponentsHoldWithoutLoop(const std::string& path, std::string& reason) {
    if (Lower(fs::path(path).extension().string()) != ".3mf") return true;
    const std::optional<std::string> model = ZipEntry(path, ModelPart(path));
    // Without a component no object holds another.
    if (!model || model->find("component") == std::string::npos) return true;
    const ObjectTree tree = ReadObjectTree(*model);
    // An id without an entry has no successors, so the walk ends there, also for an id that no
    // object in the part bears.
    const std::vector<std::string> loop = FindLoop(tree.built, [&](const std::string& object) {
        const auto held = tree.components.find(object);
        return held != tree.components.end() ? held->second : std::vector<std::string>();
    });
    if (loop.empty()) return true;
    const auto name = [](const std::string& object) { return "object " + object; };
    // If the build names 1, 1 holds 2, 2 holds 3 and 3 holds 2, the text ends with "object 2 holds
    // object 3, which holds object 2".
    reason = loop.size() == 2 ? name(loop[0]) + " is a component of itself"
                              : "its objects are components of each other in a loop: " +
                                    LoopText(loop, "holds", name);
    return false;
}

}  // namespace marvane_host
