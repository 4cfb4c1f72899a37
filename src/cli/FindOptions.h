// What the find command is asked for, after parsing.
#pragma once

#include <optional>
#include <string>

namespace velmor::cli {

enum class FindFormat { Text, Json, Toml };

struct FindOptions {
    std::string dump;                    // the unpacked bytes to look for
    bool map = false;                    // --map DUMP: a grid, instead of --data DUMP
    bool partial = false;                // matches of part of the dump count
    std::optional<std::string> minText;  // --min: bytes a match needs, as typed
    std::optional<std::string> fromText; // --from: the first offset scanned
    std::optional<std::string> toText;   // --to: the first offset not scanned
    FindFormat format = FindFormat::Text;
};

} // namespace velmor::cli
