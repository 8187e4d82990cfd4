// A look at a glTF file before the model importer reads it, for the shapes of file that the importer
// cannot survive: it follows node children recursively, so a node that is its own ancestor overflows
// the stack, a node listed twice as a child (or under two parents) is copied once per path (doubling
// with every level of a chain of such nodes), and a very deep chain of nodes or of JSON nesting
// overflows the stack as well. glTF requires the nodes to form disjoint trees, so such files are
// refused. A base64 data URI with a byte outside ASCII is refused too: the importer's decoder gives up
// on it only after it has allocated the output, which it then never frees. So is binary glTF that
// declares more JSON than it holds, for which the importer would fill a buffer of that size first.
//
// The JSON is read by a small scanner of its own: without recursion, with bounded nesting, keeping
// only the node references and data URIs. Both glTF 1.0 (nodes keyed by id, children named by id)
// and 2.0 (nodes in an array, children by index) are understood, as JSON text or as binary glTF
// (version 1 with JSON content, version 2 with a JSON chunk). No toolkit, no importer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct CGltfCheck {
    enum Outcome {
        // The JSON was read and nothing in it is refused.
        kPassed,
        // Not glTF as far as can be told (no JSON object, no binary glTF header), or JSON the scanner
        // cannot read: the importer decides.
        kUnread,
        // The file is refused; `m_message` says why.
        kRefused,
    };
    Outcome m_outcome = kUnread;
    std::string m_message;
    // For a file that passed: the text of its asset's "version" (empty when it has none).
    std::string m_version;

    bool Refused() const { return m_outcome == kRefused; }
};

// The deepest JSON nesting read; deeper text is refused (the importer's parser recurses per level).
inline constexpr int kGltfMaxJsonDepth = 2048;
// The deepest node tree accepted (the root is depth 1; the importer recurses per level).
inline constexpr int kGltfMaxNodeDepth = 1024;

// Checks the JSON text of a glTF asset. Text from a NUL byte on is ignored, as the importer does.
CGltfCheck CheckGltfJson(std::string_view json);

// Checks a whole file: binary glTF when it starts with the binary magic, else JSON text when its
// first non-blank character opens an object, else nothing (kUnread).
CGltfCheck CheckGltfFile(const std::uint8_t* data, std::size_t size);
