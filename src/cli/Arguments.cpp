/*
 * Turns the argument list into one Options value, or into printed help. CLI11 is first told the
 * whole grammar, with options bound to fields and locals that the parse then fills. After the
 * parse, checks run in order: stray words, a help request, the project and find commands, and last
 * the joint rules and defaults of compress and decompress. Help texts go through a formatter that
 * takes its usage lines from one table. CLI11's complaints and the checks here both leave as
 * EUsageError, so a caller handles a single kind of usage mistake.
 */
#include "cli/Arguments.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/FindArguments.h"
#include "cli/ProjectArguments.h"
#include "cli/StdStreams.h"

namespace velmor::cli {

namespace {

// The synopsis, one line per form, each with the command it belongs to
// (none for the program's own options).
struct SynopsisLine {
    const char* command;
    const char* line;
};

// Printed in array order. The command text must equal the name given to add_subcommand, because
// Synopsis compares the two; a mismatch would leave that command's help without a usage line.
const SynopsisLine kSynopsis[] = {
    {"compress", "compress [--map] [--best] INPUT OUTPUT"},
    {"compress", "compress [--map] [--best] INPUT --into FILE --offset N [--size N] [--force] [--dry-run]"},
    {"decompress",
     "decompress [--map] [--offset N] [--size N] [--append] [--quiet] [--format=json] INPUT [OUTPUT]"},
    {"decompress", "decompress [--map] --offset N --offset N ... [--size N] [--format=json] INPUT"},
    {"extract", "extract [--force] [--format=json] PROJECT"},
    {"check", "check [--format=json] PROJECT"},
    {"build",
     "build (--output FILE | --patch FILE | --in-place) [--best] [--dry-run] [--format=json] PROJECT"},
    {"find",
     "find (--data DUMP | --map DUMP) [--partial] [--min N] [--from N] [--to N] [--format=text|json|toml] "
     "FILE"},
    {"render", "render PROJECT BLOCK --png FILE [--scale N]"},
    {"help", "help [COMMAND]"},
    {"", "--help | --version"},
};

const char* const kDescription =
    "VELMOR RLE CODEC on the command line: packs and unpacks data (byte packets) and maps\n"
    "(28 x 40 grids of 16-bit words) exactly as the window's two groups do.";

// How to give "$" to the tool from the usual shells: a POSIX shell expands
// it unless it is quoted; cmd.exe passes it as it is (and would pass single
// quotes along with it), PowerShell expands it unless it is in single quotes.
#ifdef _WIN32
const char* const kDollarAdvice =
    "\nIn cmd.exe \"$\" needs no quotes (--offset $1F0); in PowerShell quote it: '$1F0'.\n";
#else
// The leading space continues the footer's line after "--offset=-$10."; the Windows text starts
// with a newline instead and so takes a line of its own.
const char* const kDollarAdvice = " Quote \"$\" from the shell: '$1F0'.\n";
#endif

const std::string kFooter =
    std::string("N is a number as the window's entries take it: decimal (496), or hexadecimal after\n"
                "\"$\", \"x\", \"X\", \"0x\" or \"0X\" ($1F0, 0x1F0), with at most one sign (+ or -).\n"
                "A value that starts with \"-\" may follow its option as the next argument or be\n"
                "joined to it with \"=\": --offset -16, --offset=-$10.") +
    kDollarAdvice +
    "\"-\" as INPUT reads standard input; \"-\" as OUTPUT writes standard output.\n"
    "Exit status: 0 success, 1 failure, 2 usage mistake.";

const char* const kVersionText = "velmor-rle (VELMOR RLE CODEC) " VELMOR_VERSION "\n"
                                 "Copyright (c) 2026 The VELMOR RLE CODEC developers.\n"
                                 "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                 "This is free software: you are free to change and redistribute it.\n"
                                 "There is NO WARRANTY, to the extent permitted by law.";

// The synopsis lines of command, or all of them for the program itself: the
// first after "Usage:", the others after "or:".
std::string Synopsis(const std::string& command) {
    std::string text;
    for (const SynopsisLine& line : kSynopsis) {
        // An empty command lets every line through. Lines whose command field is empty appear only
        // then, since no named command equals them.
        if (!command.empty() && command != line.command) continue;
        // Empty text marks the first match. Both prefixes are seven characters wide, so the forms
        // line up: "decompress" gives one line after "Usage: " and a second after "  or:  ".
        text += text.empty() ? "Usage: " : "  or:  ";
        text += std::string("velmor-rle ") + line.line + "\n";
    }
    return text;
}

// Help texts that begin with the synopsis of the program or of the command,
// and nothing else as usage. The program's help lists every command's
// arguments too, one block a command, so that the man page made from it
// holds them all.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* app, std::string) const override {
        // The program is recognised by having no parent; its own name, "velmor-rle", matches no
        // line of the table and would give an empty usage.
        return Synopsis(app->get_parent() == nullptr ? "" : app->get_name());
    }

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
        std::string text = make_usage(app, name) + "\n" + make_description(app) + make_positionals(app) +
                           make_groups(app, mode);
        if (app->get_parent() == nullptr) {
            text += make_subcommands(app, CLI::AppFormatMode::Normal);
            // The empty filter makes get_subcommands return every registered command; the call
            // without an argument would return just those found on the command line.
            for (const CLI::App* command : app->get_subcommands({}))
                text += make_expanded(command);
        }
        text += "\n" + make_footer(app);
        if (text.back() != '\n') text += '\n';
        return text;
    }

    // A command's arguments under the heading "Arguments of COMMAND:".
    std::string make_expanded(const CLI::App* command) const override {
        std::string text = "\nArguments of " + command->get_name() + ":\n";
        for (const CLI::Option* option :
             command->get_options([](const CLI::Option* o) { return o->get_positional(); }))
            text += make_option(option, true);
        // The help flag that CLI11 gives each command is left out, or the program's help would
        // repeat it in every block.
        for (const CLI::Option* option : command->get_options([command](const CLI::Option* o) {
                 return o->nonpositional() && o != command->get_help_ptr();
             }))
            text += make_option(option, false);
        return text;
    }

    // After an option's name only the kind of value it takes (N, FILE); the
    // descriptions say what each needs.
    std::string make_option_opts(const CLI::Option* option) const override {
        if (option->get_positional() || option->get_type_size() == 0) return {};
        return " " + option->get_type_name();
    }
};

[[noreturn]] void UnknownCommand(const std::string& name) {
    throw EUsageError("unknown command '" + name +
                      "' (the commands are compress, decompress, extract, check, build, find and help)");
}

// Adds the options that hold an N; CLI11 takes the text as it is, so that the
// frame converts it exactly as it converts the window's entries.
CLI::Option* AddNumberOption(CLI::App& app, const std::string& name, std::string& text,
                             const std::string& help) {
    // CLI11 keeps a reference to text and fills it during the parse, so the string must outlive
    // that. The returned option lets the caller add needs() rules and later ask count() whether it
    // was given.
    return app.add_option(name, text, help)->type_name("N");
}

} // namespace

std::string UsageText() { return Synopsis(""); }

std::optional<Options> ParseArguments(int argc, const char* const* argv) {
    CLI::App app{kDescription, "velmor-rle"};
    // Formatter and footer must be set before the commands are added: CLI11 copies both from the
    // parent when it creates a subcommand, so a later change would not reach the commands' own
    // help.
    app.formatter(std::make_shared<HelpFormatter>());
    app.footer(kFooter);
    app.set_version_flag("--version", kVersionText, "Print the version and exit");
    // At most one command; a missing or unknown one is told apart below.
    app.require_subcommand(0, 1);
    // Only "--" and "-" start options, on Windows too: "/data/out.bin" is a
    // path there as well. The commands take this setting over.
    app.allow_windows_style_options(false);

    // These variables are bound by reference and filled during the parse, so they have to exist
    // before the options do. Compress and decompress share map, input, sizeText and output; this
    // cannot mix their values, because at most one command is accepted per run.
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
        "--into", into,
        "Put the packed block back into FILE over the old block at --offset (what the bytes "
        "there unpack to is measured: the tool cannot tell whether a block really lies there)");
    intoOption->type_name("FILE");
    CLI::Option* intoOffset =
        AddNumberOption(*compress, "--offset", options.offsetText, "Position of the old block in FILE");
    CLI::Option* intoSize = AddNumberOption(
        *compress, "--size", sizeText, "Unpacked size of the old block (required for data; 2240 with --map)");
    CLI::Option* force = compress->add_flag("--force", options.force,
                                            "Write the block even when it is longer than the old one or the "
                                            "bytes at N do not unpack to Size bytes");
    compress->add_flag(
        "--best", options.best,
        "Pack in the fewest bytes that unpack to the same bytes: often a byte or a few fewer, sometimes "
        "none");
    CLI::Option* dryRun =
        compress->add_flag("--dry-run", options.dryRun,
                           "With --into: measure both blocks and tell what would change; write nothing");
    // needs() works one way: --offset without --into is refused by CLI11, but --into without
    // --offset passes the parse and is caught after it.
    intoOffset->needs(intoOption);
    intoSize->needs(intoOption);
    force->needs(intoOption);
    dryRun->needs(intoOption);
    // Given both, CLI11 refuses the command. Given neither, as in "compress in.bin", the parse
    // succeeds and a later check asks for one of them.
    intoOption->excludes(compressOutput);

    CLI::App* decompress = app.add_subcommand(
        "decompress", "Unpack --size bytes of the block at --offset of INPUT and report its packed size");
    decompress->add_flag("--map", options.map, "Unpack a map (the \"Work with Map\" group)");
    // offsetTexts is a list, and CLI11 lets a list option take several words in a row.
    // allow_extra_args(false) limits each --offset to one, so in "--offset 16 in.bin" the second
    // word is still INPUT, and two offsets need two --offset options.
    decompress
        ->add_option("--offset", options.offsetTexts,
                     "Position of the block in INPUT (default 0); given several times, one report per offset")
        ->type_name("N")
        ->allow_extra_args(false);
    CLI::Option* decompressSize = AddNumberOption(*decompress, "--size", sizeText,
                                                  "Bytes to unpack (required for data; 2240 with --map)");
    decompress->add_flag("--append", options.append, "Append to an existing OUTPUT instead of replacing it");
    decompress->add_flag("--quiet", options.quiet, "Leave out the report");
    // Set before the parse so that it stands as the answer when --format is not given.
    std::string formatText = "text";
    AddFormatOption(*decompress, formatText,
                    "Report as the window does (text), or as one JSON object a line (json)");
    decompress->add_option("INPUT", options.input, "File that holds the block, or - for standard input")
        ->required();
    CLI::Option* decompressOutput = decompress->add_option(
        "OUTPUT", output, "File to write, or - for standard output; without it only the report is given");

    ProjectArguments project(app, options);
    FindArguments find(app, options);

    std::string helpTopic;
    CLI::App* help = app.add_subcommand("help", "Print this help, or the help of COMMAND");
    help->add_option("COMMAND", helpTopic, "compress, decompress, extract, check, build, find, render or help");

    std::vector<CLI::App*> commands{compress, decompress};
    for (CLI::App* command : project.Commands())
        commands.push_back(command);
    commands.push_back(find.Command());
    commands.push_back(help);
    for (CLI::App* command : commands) {
        command->group("Commands");
        // Inside a command a surplus word is an error that CLI11 raises itself. The program level
        // is opened to extras only after the commands exist, because a new subcommand would take
        // that setting over from its parent.
        command->allow_extras(false);
    }
    // Words that are no command are collected, to be named as unknown.
    app.allow_extras();

    // CLI11 reports --help and --version by throwing CLI::Success, which derives from ParseError,
    // so it has to be caught first; otherwise a help request would end as a usage mistake. exit()
    // writes into string streams so that the text reaches the standard streams through WriteText,
    // like the other output here.
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        std::ostringstream out;
        std::ostringstream err;
        app.exit(e, out, err);
        WriteText(stdout, out.str());
        WriteText(stderr, err.str());
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        throw EUsageError(e.what());
    }

    // Checked before anything else, so that "velmor-rle foo" names foo as an unknown command
    // instead of only saying that a command is required. Just the first stray word is reported;
    // one that starts with "-" is called an option, and an empty word counts as a command name.
    if (const std::vector<std::string> extras = app.remaining(); !extras.empty()) {
        const std::string& word = extras.front();
        if (!word.empty() && word[0] == '-') throw EUsageError("unknown option '" + word + "'");
        UnknownCommand(word);
    }
    if (help->parsed()) {
        if (helpTopic.empty()) {
            // The formatter is called directly because app.help() hands over to the command that
            // was parsed, which is "help" here, and would print that command's help instead of the
            // program's.
            WriteText(stdout, app.get_formatter()->make_help(&app, "velmor-rle", CLI::AppFormatMode::Normal));
        } else {
            // Searches all registered commands, parsed or not, by exact name: "help find" and
            // "help help" work, "help Find" is an unknown command.
            const auto commands =
                app.get_subcommands([&](const CLI::App* c) { return c->get_name() == helpTopic; });
            if (commands.empty()) UnknownCommand(helpTopic);
            WriteText(stdout, commands.front()->help("velmor-rle"));
        }
        return std::nullopt;
    }
    // Project and find commands return before the OUTPUT and --size rules below, which belong to
    // compress and decompress alone; without the early return they would fail as if no command had
    // been given.
    if (project.Parsed()) {
        project.Finish();
        return options;
    }
    if (find.Parsed()) {
        find.Finish();
        return options;
    }
    if (!compress->parsed() && !decompress->parsed()) {
        throw EUsageError("a command is required: compress, decompress, extract, check, build, find or help");
    }

    // The two commands share the output and sizeText strings but have separate CLI11 options.
    // These pointers select the option whose count() tells whether the value was given; both are
    // set in either branch below.
    CLI::Option* outputOption = nullptr;
    CLI::Option* sizeOption = nullptr;
    if (compress->parsed()) {
        options.command = Command::Compress;
        outputOption = compressOutput;
        sizeOption = intoSize;
        if (intoOption->count() > 0) {
            // The block is put over an old one at an offset inside FILE, so a name that stands for
            // a stream is refused.
            if (into == kStdStreamName) throw EUsageError("--into needs a file, not standard output");
            if (intoOffset->count() == 0) throw EUsageError("--into needs --offset");
            options.into = into;
        } else if (compressOutput->count() == 0) {
            throw EUsageError("compress needs OUTPUT or --into FILE");
        }
    } else {
        options.command = Command::Decompress;
        options.format = formatText == "json" ? ReportFormat::Json : ReportFormat::Text;
        outputOption = decompressOutput;
        sizeOption = decompressSize;
        // Leaves at least one offset in the list for RunDecompress, which loops over it unless it
        // holds exactly one; an empty list would do nothing and still count as success.
        if (options.offsetTexts.empty()) options.offsetTexts.push_back(kDefaultOffsetText);
        // Each offset is a separate decompress, so without --append every one would replace what
        // the one before had written to OUTPUT.
        if (options.offsetTexts.size() > 1 && decompressOutput->count() > 0) {
            throw EUsageError("several --offset values only report: leave out OUTPUT");
        }
    }
    // Copied only when given, because DecompressAt takes a present output as the request to write
    // a file. An unconditional copy would turn a report-only run into one with an empty file name.
    if (outputOption->count() > 0) options.output = output;

    // Size is typed for data; a map has its whole grid as default.
    if (sizeOption->count() > 0) {
        // Kept as text; whether it is a valid number is decided later by the frame. A typed size
        // also takes precedence over the map default.
        options.sizeText = sizeText;
    } else if (options.map) {
        // The help gives this default as 2240, which is 28 x 40 words of 2 bytes each.
        options.sizeText = kMapGridSizeText;
    } else if (options.command == Command::Decompress || options.into) {
        // Compress to a plain OUTPUT packs the whole input and passes with no size. Decompress
        // needs one, since DecompressAt reads sizeText without testing it, and --into needs the
        // old block's unpacked size to measure it.
        throw EUsageError("--size is required for data (without --map)");
    }
    return options;
}

} // namespace velmor::cli
