#include "engine/model/import/gltf_check.h"

#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/string_conversions.h"

namespace {

// ---- what the scan keeps ----------------------------------------------------------------------------

// The text is scanned three times: once for the nodes, once for their children, once for the scenes'
// roots. A reference is resolved to a node the moment it is read, so nothing is kept per reference and
// the memory taken stays in proportion to the number of nodes, whatever the file repeats. Nodes are
// named by index (nodes in an array, children by number) or by id (nodes keyed by id, children by
// name); a number never names an id, nor a name an index, as in the importer.
struct CGltfGraph {
    // The node numbers of the elements of the top-level "nodes" array (-1: the element is no node).
    std::vector<int> byIndex;
    std::unordered_map<std::string, int> byId;
    // Per node, how a message names it: its index, or its id (a key of byId, which never moves).
    struct CName {
        std::uint32_t index = 0;
        const std::string* id = nullptr;
    };
    std::vector<CName> names;
    // Per node, its parent (-1: none), from the second scan on.
    std::vector<int> parent;
    // The head of the first data URI whose base64 text has a byte outside ASCII (empty: none).
    std::string badDataUri;
    bool tooDeep = false;
    // The "version" of the first top-level "asset" object that has one (as JSON readers that take the
    // first of equal keys read it); `versionSeen` once found.
    std::string version;
    bool versionSeen = false;
    // The first fault found; the scan stops at it.
    std::string fault;
    // Whether some node has a list of children (from the first scan on): without one, every node is a
    // root and the children scan finds nothing.
    bool anyChildren = false;

    void AddIndexNode(std::size_t index) {
        if (index >= byIndex.size()) byIndex.resize(index + 1, -1);
        if (byIndex[index] >= 0) return;
        byIndex[index] = static_cast<int>(names.size());
        names.push_back(CName{static_cast<std::uint32_t>(index), nullptr});
    }
    void AddIdNode(const std::string& id) {
        const auto [at, added] = byId.emplace(id, static_cast<int>(names.size()));
        if (added) names.push_back(CName{0, &at->first});
    }
    int Index(long long index) const {
        return index >= 0 && static_cast<std::size_t>(index) < byIndex.size() ? byIndex[index] : -1;
    }
    int Id(const std::string& id) const {
        const auto found = byId.find(id);
        return found == byId.end() ? -1 : found->second;
    }
};

// At most `limit` bytes of `text`, control and non-ASCII bytes as '?', for a message.
std::string Printable(const std::string& text, std::size_t limit) {
    std::string out = text.substr(0, limit);
    for (char& ch : out)
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7F) ch = '?';
    return text.size() > limit ? out + "..." : out;
}

// A node as a message names it: an index bare, an id quoted.
std::string Display(const CGltfGraph& graph, int node) {
    const CGltfGraph::CName& name = graph.names[static_cast<std::size_t>(node)];
    if (!name.id) return std::to_string(name.index);
    return "\"" + Printable(*name.id, 40) + "\"";
}

const char* const kNotTrees = "the nodes of the glTF file do not form trees: ";

// ---- the scanner ----------------------------------------------------------------------------------

// One open object or array.
struct CFrame {
    bool object = false;
    // The member being read (object) or the element's number (array).
    std::string key;
    std::size_t index = 0;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Whether `uri` is a base64 data URI whose payload has a byte the importer's decoder throws on.
bool IsBadBase64DataUri(const std::string& uri) {
    if (!StartsWithNoCase(uri, "data:")) return false;
    const std::size_t comma = uri.find(',');
    if (comma == std::string::npos) return false;
    if (uri.substr(0, comma).find("base64") == std::string::npos) return false;
    for (std::size_t i = comma + 1; i < uri.size(); ++i)
        if (static_cast<unsigned char>(uri[i]) >= 0x80) return true;
    return false;
}

// The value of a JSON number token when it is a whole number that fits 32 bits unsigned ("-0" counts
// as 0: taking it for a reference can only refuse more); -1 otherwise.
long long UnsignedValue(std::string_view token) {
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && token[i] == '-') negative = true, ++i;
    if (i == token.size()) return -1;
    long long value = 0;
    for (; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9') return -1;
        value = value * 10 + (token[i] - '0');
        if (value > 0xFFFFFFFFll) return -1;
    }
    if (negative && value != 0) return -1;
    return value;
}

// Reads JSON text once, front to back, with an explicit stack of open containers, and hands the
// values at the places that matter to the graph. It is lenient where the importer's parser is strict
// (numbers, literals, control characters, text after the document): a file it reads but the importer
// refuses is refused either way.
class CScanner {
public:
    enum EPass {
        kNodes,     // the nodes, the data URIs and whether the text reads
        kChildren,  // each node's children, checked as they are read
        kRoots,     // each scene's roots, checked against the parents
    };
    CScanner(std::string_view text, CGltfGraph& graph, EPass pass)
        : m_text(text), m_graph(graph), m_pass(pass) {
        if (pass == kChildren) graph.parent.assign(graph.names.size(), -1);
        if (pass == kRoots) m_listedIn.assign(graph.names.size(), 0);
    }

    // False when the text cannot be read as JSON (or nests too deeply: m_graph.tooDeep).
    bool Run() {
        if (m_text.size() >= 3 && std::memcmp(m_text.data(), "\xEF\xBB\xBF", 3) == 0) m_pos = 3;
        SkipBlanks();
        for (;;) {
            // A value is expected here.
            if (m_pos >= m_text.size() || !m_graph.fault.empty()) return false;
            const char c = m_text[m_pos];
            if (c == '{' || c == '[') {
                OnOpen(c == '{');
                if (m_stack.size() >= static_cast<std::size_t>(kGltfMaxJsonDepth)) {
                    m_graph.tooDeep = true;
                    return false;
                }
                m_stack.push_back(CFrame{c == '{', {}, 0});
                ++m_pos;
                SkipBlanks();
                if (m_pos < m_text.size() && m_text[m_pos] == (c == '{' ? '}' : ']')) {
                    ++m_pos;
                    m_stack.pop_back();
                } else if (c == '{') {
                    if (!ReadKey()) return false;
                    continue;
                } else {
                    continue;
                }
            } else if (c == '"') {
                std::string value;
                if (!ReadString(value)) return false;
                OnString(value);
            } else {
                const std::size_t start = m_pos;
                while (m_pos < m_text.size() && !IsBlank(m_text[m_pos]) && m_text[m_pos] != ',' &&
                       m_text[m_pos] != ']' && m_text[m_pos] != '}' && m_text[m_pos] != ':' &&
                       m_text[m_pos] != '"' && m_text[m_pos] != '{' && m_text[m_pos] != '[')
                    ++m_pos;
                if (m_pos == start) return false;
                OnNumber(m_text.substr(start, m_pos - start));
            }
            // After a value: the next member or element, or the end of one or more containers.
            for (;;) {
                if (m_stack.empty()) return true;
                SkipBlanks();
                if (m_pos >= m_text.size()) return false;
                CFrame& top = m_stack.back();
                const char next = m_text[m_pos];
                if (next == ',') {
                    ++m_pos;
                    SkipBlanks();
                    if (top.object) {
                        if (!ReadKey()) return false;
                    } else {
                        ++top.index;
                    }
                    break;
                }
                if (next != (top.object ? '}' : ']')) return false;
                ++m_pos;
                m_stack.pop_back();
            }
        }
    }

private:
    void SkipBlanks() {
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
    }

    // A member name and its colon; the name goes to the top frame.
    bool ReadKey() {
        if (m_pos >= m_text.size() || m_text[m_pos] != '"') return false;
        if (!ReadString(m_stack.back().key)) return false;
        SkipBlanks();
        if (m_pos >= m_text.size() || m_text[m_pos] != ':') return false;
        ++m_pos;
        SkipBlanks();
        return true;
    }

    bool ReadHex(unsigned& code) {
        if (m_text.size() - m_pos < 4) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = m_text[m_pos++];
            code <<= 4;
            if (h >= '0' && h <= '9')
                code |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
                code |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                code |= static_cast<unsigned>(h - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // A string at m_pos (on its opening quote), its escapes decoded.
    bool ReadString(std::string& out) {
        out.clear();
        ++m_pos;
        for (;;) {
            const std::size_t run = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] != '"' && m_text[m_pos] != '\\') ++m_pos;
            out.append(m_text.data() + run, m_pos - run);
            if (m_pos >= m_text.size()) return false;
            if (m_text[m_pos++] == '"') return true;
            if (m_pos >= m_text.size()) return false;
            const char e = m_text[m_pos++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned code = 0;
                    if (!ReadHex(code)) return false;
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        unsigned low = 0;
                        if (m_text.size() - m_pos < 6 || m_text[m_pos] != '\\' || m_text[m_pos + 1] != 'u')
                            return false;
                        m_pos += 2;
                        if (!ReadHex(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    AppendUtf8(out, code);
                    break;
                }
                default:
                    return false;
            }
        }
    }

    // The node whose value frame `f` holds (an element of the top-level "nodes"); -1: none.
    int NodeOf(const CFrame& f) const {
        return f.object ? m_graph.Id(f.key) : m_graph.Index(static_cast<long long>(f.index));
    }

    // A scene as a message names it: an index bare, an id quoted.
    std::string SceneName() const {
        const CFrame& f = m_stack[1];
        return f.object ? "\"" + Printable(f.key, 40) + "\"" : std::to_string(f.index);
    }

    // Whether the value about to be read is the element of <top-level `section`>[*].`member`[*].
    bool AtReference(const char* section, const char* member) const {
        return m_stack.size() == 4 && m_stack[0].object && m_stack[0].key == section && m_stack[2].object &&
               m_stack[2].key == member && !m_stack[3].object;
    }

    void OnOpen(bool object) {
        if (m_pass == kNodes && !object && m_stack.size() == 3 && m_stack[0].object &&
            m_stack[0].key == "nodes" && m_stack[2].object && m_stack[2].key == "children")
            m_graph.anyChildren = true;
        if (m_stack.size() != 2 || !m_stack[0].object) return;
        if (m_pass == kNodes && object && m_stack[0].key == "nodes") {
            if (m_stack[1].object)
                m_graph.AddIdNode(m_stack[1].key);
            else
                m_graph.AddIndexNode(m_stack[1].index);
        } else if (m_pass == kRoots && m_stack[0].key == "scenes") {
            ++m_scene;
        }
    }

    void OnReference(int child) {
        if (child < 0) return;
        CGltfGraph& g = m_graph;
        if (m_pass == kChildren && AtReference("nodes", "children")) {
            const int p = NodeOf(m_stack[1]);
            // A child of something that is no node is the importer's to report.
            if (p < 0) return;
            int& parent = g.parent[static_cast<std::size_t>(child)];
            if (p == child)
                g.fault = kNotTrees + std::string("node ") + Display(g, child) + " is its own child";
            else if (parent == p)
                g.fault = kNotTrees + std::string("node ") + Display(g, child) +
                          " is listed twice as a child of node " + Display(g, p);
            else if (parent >= 0)
                g.fault = kNotTrees + std::string("node ") + Display(g, child) + " is a child of both node " +
                          Display(g, parent) + " and node " + Display(g, p);
            else
                parent = p;
        } else if (m_pass == kRoots && AtReference("scenes", "nodes")) {
            // A scene's roots are reached once each, and not again through a parent.
            int& seen = m_listedIn[static_cast<std::size_t>(child)];
            const int parent = g.parent[static_cast<std::size_t>(child)];
            if (seen == m_scene)
                g.fault = kNotTrees + std::string("scene ") + SceneName() + " lists node " +
                          Display(g, child) + " twice";
            else if (parent >= 0)
                g.fault = kNotTrees + std::string("scene ") + SceneName() + " lists node " +
                          Display(g, child) + ", a child of node " + Display(g, parent) + ", as a root";
            seen = m_scene;
        }
    }

    void OnString(const std::string& value) {
        if (m_stack.size() == 4 && m_pass != kNodes) {
            // The importer looks ids up as C strings: a name ends at its first NUL.
            const std::size_t nul = value.find('\0');
            OnReference(nul == std::string::npos ? m_graph.Id(value) : m_graph.Id(value.substr(0, nul)));
        }
        if (m_pass == kNodes && m_stack.size() == 2 && m_stack[0].object && m_stack[0].key == "asset" &&
            m_stack[1].object && m_stack[1].key == "version" && !m_graph.versionSeen) {
            m_graph.version = value;
            m_graph.versionSeen = true;
        }
        if (m_pass == kNodes && !m_stack.empty() && m_stack.back().object && m_stack.back().key == "uri" &&
            m_graph.badDataUri.empty() && IsBadBase64DataUri(value)) {
            // Named by its head (up to the comma).
            m_graph.badDataUri = Printable(value.substr(0, value.find(',')), 40);
        }
    }

    void OnNumber(std::string_view token) {
        if (m_stack.size() != 4 || m_pass == kNodes) return;
        const long long value = UnsignedValue(token);
        if (value >= 0) OnReference(m_graph.Index(value));
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::vector<CFrame> m_stack;
    CGltfGraph& m_graph;
    EPass m_pass;
    // The scenes read so far, and per node the last scene that listed it (roots scan only).
    int m_scene = 0;
    std::vector<int> m_listedIn;
};

// ---- the verdict ----------------------------------------------------------------------------------

// The first fault of the parents the children scan found: a tree deeper than the limit, else a node
// that is its own ancestor (empty: the nodes form trees no deeper than the limit). Every node has one
// parent at most, so walking up from each node, and remembering the depth of every node passed, visits
// each node a bounded number of times.
std::string FindTreeFault(const CGltfGraph& graph) {
    const int count = static_cast<int>(graph.names.size());
    constexpr int kUnknown = 0, kInCycle = -1;
    // Per node: its depth (the root is 1), kInCycle when no parentless node is above it, or kUnknown; and
    // the root above it.
    std::vector<int> depth(count, kUnknown), root(count, -1), onPath(count, -1);
    std::vector<int> path;
    for (int start = 0; start < count; ++start) {
        if (depth[start] != kUnknown) continue;
        path.clear();
        int node = start;
        while (node >= 0 && depth[node] == kUnknown && onPath[node] != start) {
            onPath[node] = start;
            path.push_back(node);
            node = graph.parent[node];
        }
        int above = 0, top = -1;
        if (node >= 0 && depth[node] == kUnknown) {
            above = kInCycle;  // the walk came back to a node of this path
        } else if (node >= 0) {
            above = depth[node];
            top = root[node];
        } else {
            top = path.back();
        }
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            if (above != kInCycle) ++above;
            depth[*it] = above;
            root[*it] = top;
        }
    }
    // The first tree (by its root) that is too deep, as a walk down from each root in turn finds it.
    int deepRoot = -1;
    for (int node = 0; node < count; ++node)
        if (depth[node] > kGltfMaxNodeDepth && (deepRoot < 0 || root[node] < deepRoot)) deepRoot = root[node];
    if (deepRoot >= 0)
        return "the glTF node tree under node " + Display(graph, deepRoot) + " is deeper than " +
               std::to_string(kGltfMaxNodeDepth) + " levels";
    for (int node = 0; node < count; ++node)
        if (depth[node] == kInCycle)
            return kNotTrees + std::string("node ") + Display(graph, node) + " is its own ancestor";
    return {};
}

std::uint32_t ReadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

CGltfCheck CheckGltfJson(std::string_view json) {
    json = json.substr(0, json.find('\0'));
    CGltfGraph graph;
    const bool read = CScanner(json, graph, CScanner::kNodes).Run();
    CGltfCheck result;
    if (graph.tooDeep) {
        result.m_outcome = CGltfCheck::kRefused;
        result.m_message = "the glTF text nests deeper than " + std::to_string(kGltfMaxJsonDepth) + " levels";
        return result;
    }
    // What was read of text that cannot be read to its end still counts: a fault found in it is there
    // for any reader.
    if (!graph.names.empty()) {
        if (graph.anyChildren) {
            CScanner(json, graph, CScanner::kChildren).Run();
            if (graph.fault.empty()) graph.fault = FindTreeFault(graph);
        } else {
            graph.parent.assign(graph.names.size(), -1);
        }
        if (graph.fault.empty()) CScanner(json, graph, CScanner::kRoots).Run();
    }
    std::string fault = std::move(graph.fault);
    if (fault.empty() && !graph.badDataUri.empty())
        fault =
            "a base64 data URI of the glTF file (" + graph.badDataUri + ",...) has a character outside ASCII";
    if (!fault.empty()) {
        result.m_outcome = CGltfCheck::kRefused;
        result.m_message = std::move(fault);
    } else {
        result.m_outcome = read ? CGltfCheck::kPassed : CGltfCheck::kUnread;
        if (read) result.m_version = std::move(graph.version);
    }
    return result;
}

CGltfCheck CheckGltfFile(const std::uint8_t* data, std::size_t size) {
    if (!data) return {};
    if (size >= 12 && std::memcmp(data, "glTF", 4) == 0) {
        // Binary glTF: version 1 has a 20-byte header whose JSON follows; version 2 a 12-byte header
        // and chunks, the first of which is the JSON.
        const std::uint32_t version = ReadLe32(data + 4);
        if ((version != 1 && version != 2) || size < 20) return {};
        const std::uint32_t length = ReadLe32(data + 12);
        const std::uint32_t format = ReadLe32(data + 16);
        if (version == 1 && format != 0) return {};
        if (version == 2 && format != 0x4E4F534Au) return {};
        const std::size_t available = size - 20;
        // The importer fills a buffer of the declared length before it reads into it: a few bytes of
        // file would make it take gigabytes.
        if (length > available) {
            CGltfCheck result;
            result.m_outcome = CGltfCheck::kRefused;
            result.m_message = "the binary glTF file declares " + std::to_string(length) +
                               " bytes of JSON but holds " + std::to_string(available);
            return result;
        }
        return CheckGltfJson(std::string_view(reinterpret_cast<const char*>(data) + 20, length));
    }
    std::size_t i = 0;
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) i = 3;
    while (i < size && IsBlank(static_cast<char>(data[i]))) ++i;
    if (i >= size || data[i] != '{') return {};
    return CheckGltfJson(std::string_view(reinterpret_cast<const char*>(data), size));
}
