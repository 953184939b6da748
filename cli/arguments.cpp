/*
 * Splits a command line into a command word, positional words, flags and option values, then
 * checks the options against those a command accepts. Names in value_options take the next word or
 * the text after '=', and each repeat is kept in order; flags take no value. The first word that
 * is not an option becomes the command, and later words become positional. parse_arguments stops
 * at the first unknown option or missing value and puts the reason in error. check_options returns
 * the first option the command does not accept, or an empty string.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <set>

namespace {

const std::set<std::string>& value_options() {
    static const std::set<std::string> names{"--disks", "--to", "--id", "--save", "--recover-to", "--backup", "--restore"};
    return names;
}

const std::set<std::string>& flag_options() {
    static const std::set<std::string> names{"--json",  "--verbose", "--help", "--deep",
                                             "--write", "--yes",     "--force",
                                             "--version"};
    return names;
}

// The word must hold only digits and commas and at least one digit, so "5,111" and "7" pass while
// ",," does not.
bool is_id_list(const std::string& word) {
    return !word.empty() && word.find_first_not_of("0123456789,") == std::string::npos &&
           word.find_first_of("0123456789") != std::string::npos;
}

}  // namespace

bool arguments_s::flag(const std::string& name) const {
    return std::find(flags.begin(), flags.end(), name) != flags.end();
}

// When an option repeats, the last value wins: "--to a --to b" gives b.
std::optional<std::string> arguments_s::value(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end() || it->second.empty()) return std::nullopt;
    return it->second.back();
}

// An absent option gets a reference to a static empty list, so the caller never holds a dangling
// reference.
const std::vector<std::string>& arguments_s::all_values(const std::string& name) const {
    static const std::vector<std::string> none;
    auto it = values.find(name);
    return it == values.end() ? none : it->second;
}

std::optional<arguments_s> parse_arguments(int argc, char** argv, std::string& error) {
    arguments_s arguments;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        // A bare "--" is not taken as an option and falls through to the command or the positional
        // words.
        if (word.rfind("--", 0) == 0 && word.size() > 2) {
            std::string name = word, inline_value;
            bool has_inline = false;
            // The split is at the first '=', and the value may be empty, as in "--to=". value()
            // then returns that empty string rather than nothing.
            if (auto eq = word.find('='); eq != std::string::npos) {
                name = word.substr(0, eq);
                inline_value = word.substr(eq + 1);
                has_inline = true;
            }
            if (value_options().count(name)) {
                if (!has_inline) {
                    // A value option as the last word has nothing left to take.
                    if (i + 1 >= argc) {
                        error = name + " needs a value";
                        return std::nullopt;
                    }
                    // The next word is taken even if it looks like an option, so "--to --json"
                    // gives the value "--json".
                    inline_value = argv[++i];
                }
                arguments.values[name].push_back(inline_value);
                // "--id 5 111": the numbers that follow are ids too.
                while (name == "--id" && !has_inline && i + 1 < argc && is_id_list(argv[i + 1]))
                    arguments.values[name].push_back(argv[++i]);
            } else if (flag_options().count(name) && !has_inline) {
                // A repeated flag is stored twice, which is harmless because flag() only asks
                // whether it is present.
                arguments.flags.push_back(name);
            } else {
                // This is reached by unlisted names and also by a flag written with '=', such as
                // "--json=1".
                error = "unknown option " + word;
                return std::nullopt;
            }
        } else if (word == "-h") {
            arguments.flags.push_back("--help");
        } else if (arguments.command.empty()) {
            arguments.command = word;
        } else {
            arguments.positional.push_back(word);
        }
    }
    return arguments;
}

std::string check_options(const arguments_s& arguments, const std::vector<std::string>& accepted) {
    // Every command accepts --disks, --json, --verbose and --help; any other name must appear in
    // accepted.
    auto allowed = [&](const std::string& name) {
        return name == "--disks" || name == "--json" || name == "--verbose" || name == "--help" ||
               std::find(accepted.begin(), accepted.end(), name) != accepted.end();
    };
    // Flags are checked before value options, so a refused flag is reported first.
    for (const auto& name : arguments.flags)
        if (!allowed(name)) return name + " does not go with '" + arguments.command + "'";
    for (const auto& [name, values] : arguments.values)
        if (!allowed(name)) return name + " does not go with '" + arguments.command + "'";
    return {};
}
