#include "cli/FindCommand.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <future>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/StdStreams.h"
#include "frame/FileStream.h"
#include "frame/Utf8Path.h"
#include "velmor/Errors.h"
#include "velmor/Find.h"
#include "velmor/MapGrid.h"
#include "velmor/NumberText.h"

namespace velmor::cli {

namespace {

// The file is read this much at a time, with the window's bytes after it.
constexpr std::int64_t kPiece = 16 << 20;
// A scan this long is split between two threads.
constexpr std::size_t kSplitAt = 1 << 20;

std::string Hex(std::int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "$%06" PRIX64, static_cast<std::uint64_t>(value));
    return text;
}

// An offset option: a number in the window's syntax, not negative; offsets
// past 2 and 4 GiB too, as project tables take them.
std::int64_t OffsetOption(const char* option, const std::string& text) {
    const std::int64_t value = StrToInt64(text);
    if (value < 0) throw ELimitError(std::string(option) + " " + text + ": an offset is not negative");
    return value;
}

std::vector<FindMatch> ScanPiece(std::span<const std::uint8_t> bytes, std::size_t first, std::size_t last,
                                 const TFindPattern& pattern, std::int64_t base) {
    if (last - first < kSplitAt) return FindBlocks(bytes, first, last, pattern, base);
    const std::size_t middle = first + (last - first) / 2;
    std::future<std::vector<FindMatch>> second;
    try {
        second =
            std::async(std::launch::async, [&] { return FindBlocks(bytes, middle, last, pattern, base); });
    } catch (const std::system_error&) {
        return FindBlocks(bytes, first, last, pattern, base); // no second thread to be had
    }
    std::vector<FindMatch> matches = FindBlocks(bytes, first, middle, pattern, base);
    std::vector<FindMatch> rest = second.get();
    matches.insert(matches.end(), rest.begin(), rest.end());
    return matches;
}

// The offsets from..to-1 of the file, read a piece at a time.
std::vector<FindMatch> ScanFile(frame::TFileStream& in, std::int64_t size, std::int64_t from, std::int64_t to,
                                const TFindPattern& pattern) {
    std::vector<FindMatch> matches;
    std::vector<std::uint8_t> bytes; // the file from offset start on
    std::int64_t start = from;
    in.SetPosition(from);
    while (start < to) {
        const std::int64_t held = static_cast<std::int64_t>(bytes.size());
        const std::int64_t more = std::min(kPiece + kFindWindow - held, size - (start + held));
        bytes.resize(static_cast<std::size_t>(held + more));
        in.ReadBuffer(bytes.data() + held, static_cast<std::size_t>(more));
        const bool atEnd = start + std::ssize(bytes) >= size;
        const std::int64_t stop = atEnd ? to : std::min(to, start + std::ssize(bytes) - (kFindWindow - 1));
        std::vector<FindMatch> found =
            ScanPiece(bytes, 0, static_cast<std::size_t>(stop - start), pattern, start);
        matches.insert(matches.end(), found.begin(), found.end());
        bytes.erase(bytes.begin(), bytes.begin() + (stop - start));
        start = stop;
    }
    return matches;
}

// A block name from the dump's file name that a project takes as it stands:
// its stem, valid UTF-8, with spaces, dots and what a name may not hold made
// "_", then the offset. With no dot, a space at neither end and the offset's
// digits at the end, no such name is a Windows device's or an 8.3 short one.
std::string BlockName(const std::string& dumpPath, std::int64_t offset) {
    // nlohmann-json writes each byte that is not UTF-8 as U+FFFD.
    const std::string quoted = nlohmann::json(frame::Utf8FromPath(frame::PathFromUtf8(dumpPath).stem()))
                                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string stem = nlohmann::json::parse(quoted).get<std::string>();
    for (std::size_t at = stem.find("\xEF\xBF\xBD"); at != std::string::npos;
         at = stem.find("\xEF\xBF\xBD", at))
        stem.replace(at, 3, 1, '_');
    for (char& c : stem) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F ||
            std::string_view(" ./\\:*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    }
    if (stem.empty() || stem.size() > 60) stem = "block";
    return stem + "_" + Hex(offset).substr(1);
}

std::string Plural(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

void Print(const Options& options, const TFindPattern& pattern, const std::vector<FindMatch>& matches) {
    const bool map = pattern.Kind() == FindKind::Map;
    std::string text;
    switch (options.find.format) {
    case FindFormat::Text:
        for (const FindMatch& m : matches) {
            text += Hex(m.offset) + " - " + Hex(m.offset + m.packedSize - 1) + "  " +
                    Plural(m.packedSize, "byte", "bytes") + " packed, " + Plural(m.length, "byte", "bytes") +
                    " of " + std::to_string(pattern.MaxLength()) + " match\n";
        }
        if (matches.empty())
            text = "No block of " + options.input + " unpacks to " + options.find.dump + ".\n";
        break;
    case FindFormat::Json: {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const FindMatch& m : matches) {
            list.push_back({{"offset", m.offset},
                            {"packed_size", m.packedSize},
                            {"end", m.offset + m.packedSize - 1},
                            {"size", map ? static_cast<std::int32_t>(kMapBytes) : m.length},
                            {"matched", m.length}});
        }
        text = list.dump() + "\n";
        break;
    }
    case FindFormat::Toml:
        for (const FindMatch& m : matches) {
            if (!text.empty()) text += "\n";
            text += "[[block]]\nname = \"" + BlockName(options.find.dump, m.offset) + "\"\n";
            text += std::string("kind = \"") + (map ? "map" : "data") + "\"\n";
            text += "offset = \"" + Hex(m.offset) + "\"\n";
            text += "size = " + std::to_string(map ? static_cast<std::int32_t>(kMapBytes) : m.length) + "\n";
            text += "room = " + std::to_string(m.packedSize) + "\n";
        }
        break;
    }
    WriteText(stdout, text);
}

} // namespace

void RunFind(const Options& options) {
    const FindOptions& find = options.find;
    const FindKind kind = find.map ? FindKind::Map : FindKind::Data;
    const ByteArray dump = ReadWholeFile(find.dump);
    const std::int32_t minLength =
        find.minText ? StrToInt(*find.minText) : TFindPattern::DefaultMinLength(kind, dump, find.partial);
    const TFindPattern pattern = [&] {
        try {
            return TFindPattern(kind, dump, minLength);
        } catch (const ELimitError& e) {
            if (!find.minText) throw;
            throw ELimitError("--min " + *find.minText + ": " + e.Message());
        }
    }();

    frame::TFileStream in(options.input, frame::FileMode::Input);
    const std::int64_t size = in.Size();
    const std::int64_t from = find.fromText ? OffsetOption("--from", *find.fromText) : 0;
    const std::int64_t to = std::min(size, find.toText ? OffsetOption("--to", *find.toText) : size);
    std::vector<FindMatch> matches =
        from < to ? ScanFile(in, size, from, to, pattern) : std::vector<FindMatch>{};
    SortLongestFirst(matches);
    Print(options, pattern, matches);
}

} // namespace velmor::cli
