/*
 * Puts the extract, check, build and render subcommands on a CLI11 parser and settles, once
 * parsing is done, which one runs and with what. Plain values and flags are bound straight to the
 * Options; the format and build's two file names wait in members until Finish has looked at them.
 * Finish relies on Parsed() being true, since it takes build for granted when the other three were
 * not given. PatchKind serves both Finish and the build itself, which chooses the patch writer by
 * it.
 */
#include "cli/ProjectArguments.h"

#include <algorithm>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/Arguments.h"

namespace velmor::cli {

namespace {

constexpr const char* kProjectFormatHelp = "Report as lines of text (text), or as one JSON document (json)";

// PROJECT is positional, so the order of calls counts: a command with a second positional adds
// that one after this call.
void AddProject(CLI::App& command, std::string& project) {
    command.add_option("PROJECT", project, "The project file (TOML): the table of the file's blocks")
        ->required();
}

} // namespace

void AddFormatOption(CLI::App& command, std::string& format, const std::string& help) {
    command.add_option("--format", format, help)
        ->type_name("text|json")
        ->check(CLI::Validator(
            [](const std::string& value) {
                return value == "text" || value == "json" ? std::string()
                                                          : "it takes text or json, not " + value;
            },
            ""));
}

std::string PatchKind(const std::string& fileName) {
    // Keeps size() - 4 below from wrapping round. Only ASCII letters are lowered, whatever the
    // locale: "Game.BPS" gives ".bps", while "game.bps.txt" gives an empty string.
    if (fileName.size() < 4) return {};
    std::string ending = fileName.substr(fileName.size() - 4);
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return ending == ".bps" || ending == ".ips" ? ending : std::string();
}

ProjectArguments::ProjectArguments(CLI::App& app, Options& options) : options_(options) {
    extract_ = app.add_subcommand(
        "extract", "Unpack every block of PROJECT into its block file; a block file that was edited is kept");
    force_ =
        extract_->add_flag("--force", options.force,
                           "Replace block files that differ from what the file holds (only the NAMEs given)");
    // The three commands with --format share format_, which keeps "text" unless the option is
    // given.
    AddFormatOption(*extract_, format_, kProjectFormatHelp);
    AddProject(*extract_, options.project);
    // Takes the positionals after PROJECT: "extract --force game.toml title font" names the blocks
    // title and font.
    names_ =
        extract_->add_option("NAME", options.blocks, "With --force: the blocks whose files are replaced");

    check_ = app.add_subcommand(
        "check",
        "Check PROJECT against its file without writing: every block unpacks, fits and keeps its room");
    AddFormatOption(*check_, format_, kProjectFormatHelp);
    AddProject(*check_, options.project);

    build_ =
        app.add_subcommand("build", "Pack the edited blocks of PROJECT and put every block in its place, "
                                    "whole or nothing");
    output_ = build_->add_option("--output", outputText_,
                                 "Write the rebuilt file to FILE; the project's file stays");
    output_->type_name("FILE");
    patch_ =
        build_->add_option("--patch", patchText_,
                           "Write a patch from the project's file to the rebuilt one to FILE (.bps or .ips)");
    patch_->type_name("FILE");
    inPlace_ =
        build_->add_flag("--in-place", options.inPlace,
                         "Replace the project's file with the rebuilt one (write the rooms down first: a "
                         "block that shrank is measured smaller next time)");
    build_->add_flag("--best", options.best, "Pack every edited block with the shortest packing");
    build_->add_flag("--dry-run", options.dryRun, "Tell what would change; write nothing");
    AddFormatOption(*build_, format_, kProjectFormatHelp);
    AddProject(*build_, options.project);
    render_ = app.add_subcommand("render", "Draw BLOCK of PROJECT as its view says (a map with its tiles) "
                                           "into a PNG file");
    render_->add_option("--png", options.png, "The PNG file to write")->type_name("FILE")->required();
    // Both ends are included, so 0 and 17 fail in the parser; without the option the scale stays
    // 1, as Options sets it.
    render_->add_option("--scale", options.scale, "Each pixel as N x N pixels (1 to 16)")
        ->type_name("N")
        ->check(CLI::Range(1, 16));
    AddProject(*render_, options.project);
    render_->add_option("BLOCK", options.block, "The name of the block to draw")->required();
    // An exclusion holds in both directions and excludes() returns output_ again, so these two
    // statements cover all three pairs: at most one destination gets past the parser.
    output_->excludes(patch_)->excludes(inPlace_);
    patch_->excludes(inPlace_);
}

bool ProjectArguments::Parsed() const {
    return extract_->parsed() || check_->parsed() || build_->parsed() || render_->parsed();
}

void ProjectArguments::Finish() {
    // render has no --format and so ends up with Text.
    options_.format = format_ == "json" ? ReportFormat::Json : ReportFormat::Text;
    if (extract_->parsed()) {
        options_.command = Command::Extract;
        if (!options_.blocks.empty() && !options_.force)
            throw EUsageError(
                "block names after PROJECT go with --force: the blocks whose files it replaces");
    } else if (check_->parsed()) {
        options_.command = Command::Check;
    } else if (render_->parsed()) {
        options_.command = Command::Render;
        if (options_.png == kStdStreamName) throw EUsageError("--png needs a file, not standard output");
    } else {
        options_.command = Command::Build;
        if (output_->count() > 0) {
            if (outputText_ == kStdStreamName)
                throw EUsageError("--output needs a file, not standard output");
            options_.output = outputText_;
        } else if (patch_->count() > 0) {
            // This also turns away "-", which has neither ending. The build writes BPS for any
            // kind but ".ips", so an unknown ending has to stop here.
            if (PatchKind(patchText_).empty()) {
                throw EUsageError("--patch " + patchText_ +
                                  ": a patch file ends in .bps or .ips, which names its format");
            }
            options_.patch = patchText_;
        } else if (!options_.inPlace) {
            // --dry-run does not lift this: a dry run has to name its destination too.
            throw EUsageError("build needs --output FILE, --patch FILE or --in-place");
        }
    }
}

} // namespace velmor::cli
