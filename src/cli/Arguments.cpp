#include "cli/Arguments.h"

#include <iostream>

#include <CLI/CLI.hpp>

namespace velmor::cli {

const char* const kUsageText =
    "usage: velmor-rle compress   [--map] INPUT OUTPUT\n"
    "       velmor-rle compress   [--map] INPUT --into FILE --offset N [--size N] [--force]\n"
    "       velmor-rle decompress [--map] [--offset N] [--size N] [--append] [--quiet] INPUT [OUTPUT]\n"
    "       velmor-rle --help | --version\n";

namespace {

const char* const kDescription =
    "VELMOR RLE CODEC on the command line: packs and unpacks data (byte packets) and maps\n"
    "(28 x 40 grids of 16-bit words) exactly as the window's two groups do.";

const char* const kFooter =
    "N is a number as the window's entries take it: decimal (496), or hexadecimal after\n"
    "\"$\", \"x\", \"X\", \"0x\" or \"0X\" ($1F0, 0x1F0), with at most one sign (+ or -).\n"
    "A value that starts with \"-\" may follow its option as the next argument or be\n"
    "joined to it with \"=\": --offset -16, --offset=-$10. Quote \"$\" from the shell: '$1F0'.\n"
    "\"-\" as INPUT reads standard input; \"-\" as OUTPUT writes standard output.\n"
    "Exit status: 0 success, 1 failure, 2 usage mistake.";

// Adds the options that hold an N; CLI11 takes the text as it is, so that the
// frame converts it exactly as it converts the window's entries.
CLI::Option* AddNumberOption(CLI::App& app, const std::string& name, std::string& text,
                             const std::string& help) {
    return app.add_option(name, text, help)->type_name("N");
}

} // namespace

std::optional<Options> ParseArguments(int argc, const char* const* argv) {
    CLI::App app{std::string(kDescription) + "\n\n" + kUsageText, "velmor-rle"};
    app.footer(kFooter);
    app.set_version_flag("--version", "velmor-rle " VELMOR_VERSION, "Print the version and exit");
    app.require_subcommand(1);

    Options options;
    std::string sizeText;
    std::string output;
    std::string into;

    CLI::App* compress =
        app.add_subcommand("compress", "Pack the whole INPUT into OUTPUT, or into FILE at N");
    compress->add_flag("--map", options.map, "Pack a map (the \"Work with Map\" group)");
    compress->add_option("INPUT", options.input, "File to pack, or - for standard input")->required();
    CLI::Option* compressOutput = compress->add_option(
        "OUTPUT", output, "File to create or empty and rewrite, or - for standard output");
    CLI::Option* intoOption = compress->add_option(
        "--into", into, "Put the packed block back into FILE over the old block at --offset");
    intoOption->type_name("FILE");
    CLI::Option* intoOffset =
        AddNumberOption(*compress, "--offset", options.offsetText, "Position of the old block in FILE");
    CLI::Option* intoSize = AddNumberOption(
        *compress, "--size", sizeText, "Unpacked size of the old block (required for data; 2240 with --map)");
    CLI::Option* force = compress->add_flag("--force", options.force,
                                            "Write the block even when it is longer than the old one or no "
                                            "valid old block lies at N");
    intoOffset->needs(intoOption);
    intoSize->needs(intoOption);
    force->needs(intoOption);
    intoOption->excludes(compressOutput);

    CLI::App* decompress = app.add_subcommand(
        "decompress", "Unpack --size bytes of the block at --offset of INPUT and report its packed size");
    decompress->add_flag("--map", options.map, "Unpack a map (the \"Work with Map\" group)");
    AddNumberOption(*decompress, "--offset", options.offsetText,
                    "Position of the block in INPUT (default 0)");
    CLI::Option* decompressSize = AddNumberOption(*decompress, "--size", sizeText,
                                                  "Bytes to unpack (required for data; 2240 with --map)");
    decompress->add_flag("--append", options.append, "Append to an existing OUTPUT instead of replacing it");
    decompress->add_flag("--quiet", options.quiet, "Leave out the report");
    decompress->add_option("INPUT", options.input, "File that holds the block, or - for standard input")
        ->required();
    CLI::Option* decompressOutput = decompress->add_option(
        "OUTPUT", output, "File to write, or - for standard output; without it only the report is given");

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        app.exit(e, std::cout, std::cerr);
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        throw EUsageError(e.what());
    }

    CLI::Option* outputOption = nullptr;
    CLI::Option* sizeOption = nullptr;
    if (compress->parsed()) {
        options.command = Command::Compress;
        outputOption = compressOutput;
        sizeOption = intoSize;
        if (intoOption->count() > 0) {
            if (into == kStdStreamName) throw EUsageError("--into needs a file, not standard output");
            if (intoOffset->count() == 0) throw EUsageError("--into needs --offset");
            options.into = into;
        } else if (compressOutput->count() == 0) {
            throw EUsageError("compress needs OUTPUT or --into FILE");
        }
    } else {
        options.command = Command::Decompress;
        outputOption = decompressOutput;
        sizeOption = decompressSize;
    }
    if (outputOption->count() > 0) options.output = output;

    // Size is typed for data; a map has its whole grid as default.
    if (sizeOption->count() > 0) {
        options.sizeText = sizeText;
    } else if (options.map) {
        options.sizeText = kMapGridSizeText;
    } else if (options.command == Command::Decompress || options.into) {
        throw EUsageError("--size is required for data (without --map)");
    }
    return options;
}

} // namespace velmor::cli
