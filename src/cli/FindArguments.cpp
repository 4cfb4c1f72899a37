/*
 * Declares the find subcommand on a CLI11 parser and turns what was typed into the FindOptions
 * that RunFind reads. The constructor only binds: FILE and --partial go straight to the Options,
 * the other values to members of this object. Finish then copies over what was given, so it runs
 * after parsing and only when Parsed() is true. This object and the Options must stay where they
 * are until then, because the parser writes through references to them.
 */
#include "cli/FindArguments.h"

#include <CLI/CLI.hpp>

#include "cli/Arguments.h"

namespace velmor::cli {

FindArguments::FindArguments(CLI::App& app, Options& options) : options_(options) {
    find_ = app.add_subcommand(
        "find",
        "List every offset of FILE whose packed block unpacks to what DUMP holds, longest match first");
    data_ = find_->add_option("--data", dataText_,
                              "Unpacked bytes to look for (a memory dump, a block file): a match unpacks to "
                              "them from their first byte");
    data_->type_name("DUMP");
    map_ = find_->add_option("--map", mapText_,
                             "A map grid to look for, row by row as decompress --map writes it (bit 15 of "
                             "its words is not compared; a shorter dump holds the first rows)");
    map_->type_name("DUMP");
    // Giving both is refused during parsing, which leaves Finish to catch neither being given.
    data_->excludes(map_);
    find_->add_flag("--partial", options.find.partial,
                    "Count matches of part of DUMP from its start (at least --min bytes, default 64)");
    min_ = find_->add_option("--min", minText_, "Bytes a match needs (default: all of DUMP)");
    min_->type_name("N");
    from_ = find_->add_option("--from", fromText_, "First offset of FILE to look at (default 0)");
    from_->type_name("N");
    to_ = find_->add_option("--to", toText_, "Offset of FILE to stop before (default: its end)");
    to_->type_name("N");
    find_
        ->add_option("--format", format_,
                     "List as lines of text (text), one JSON list (json), or [[block]] tables to paste into "
                     "a project (toml)")
        ->type_name("text|json|toml")
        ->check(CLI::Validator(
            [](const std::string& value) {
                // CLI11 takes an empty string as accepted and any other as the error to show. The
                // comparison is exact: "JSON" is refused.
                return value == "text" || value == "json" || value == "toml"
                           ? std::string()
                           : "it takes text, json or toml, not " + value;
            },
            ""));
    find_->add_option("FILE", options.input, "The file to search")->required();
}

bool FindArguments::Parsed() const { return find_->parsed(); }

void FindArguments::Finish() {
    options_.command = Command::Find;
    FindOptions& find = options_.find;
    if (data_->count() > 0) {
        find.dump = dataText_;
    } else if (map_->count() > 0) {
        find.dump = mapText_;
        find.map = true;
    } else {
        throw EUsageError("find needs --data DUMP or --map DUMP");
    }
    // The scan needs the input's size and moves to --from before it reads, which a pipe cannot
    // offer.
    if (find.dump == kStdStreamName || options_.input == kStdStreamName)
        throw EUsageError("find reads files, not standard input");
    // Each stays unset when not typed, so that RunFind can tell and use its default. The texts
    // become numbers only there.
    if (min_->count() > 0) find.minText = minText_;
    if (from_->count() > 0) find.fromText = fromText_;
    if (to_->count() > 0) find.toText = toText_;
    find.format = format_ == "json"   ? FindFormat::Json
                  : format_ == "toml" ? FindFormat::Toml
                                      : FindFormat::Text;
}

} // namespace velmor::cli
