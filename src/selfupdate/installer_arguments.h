#pragma once

// The command lines of the Windows installers, kept free of any Windows header so that they are tested on every
// platform. Char is char in the tests and wchar_t on Windows.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::selfupdate {

template <class Char>
using Text = std::basic_string<Char>;

// An ASCII literal in the string type in use.
template <class Char>
Text<Char> ascii(std::string_view literal) {
  return Text<Char>(literal.begin(), literal.end());
}

// The argument written so that the Windows command-line parser (CommandLineToArgvW, the C runtime's) gives it
// back unchanged: as it is when it holds no blank and no quote, otherwise within quotes, with each quote escaped
// and the backslashes before a quote or the closing quote doubled.
template <class Char>
Text<Char> quote_windows_argument(std::basic_string_view<Char> argument) {
  if (!argument.empty() && argument.find_first_of(ascii<Char>(" \t\n\v\"")) == std::basic_string_view<Char>::npos) {
    return Text<Char>(argument);
  }
  Text<Char> quoted(1, Char('"'));
  std::size_t backslashes = 0;
  for (const Char c : argument) {
    if (c == Char('\\')) {
      ++backslashes;
      continue;
    }
    // Backslashes count as such only before a quote.
    quoted.append(c == Char('"') ? backslashes * 2 + 1 : backslashes, Char('\\'));
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, Char('\\'));
  quoted.push_back(Char('"'));
  return quoted;
}

// The arguments joined by single spaces, each quoted as needed.
template <class Char>
Text<Char> join_command_line(std::span<const Text<Char>> arguments) {
  Text<Char> line;
  for (const auto& argument : arguments) {
    if (!line.empty()) line.push_back(Char(' '));
    line += quote_windows_argument<Char>(argument);
  }
  return line;
}

// The NSIS installer in passive mode: progress shown, no question ("/P"), the launcher started again when done
// ("/R"), update mode ("/UPDATE"), then "/ARGS" and the launcher's own arguments, for the new launcher.
template <class Char>
std::vector<Text<Char>> nsis_arguments(std::span<const Text<Char>> launcher_arguments) {
  std::vector<Text<Char>> arguments{ascii<Char>("/P"), ascii<Char>("/R"), ascii<Char>("/UPDATE"), ascii<Char>("/ARGS")};
  arguments.insert(arguments.end(), launcher_arguments.begin(), launcher_arguments.end());
  return arguments;
}

// msiexec installing the package in passive mode.
template <class Char>
std::vector<Text<Char>> msiexec_arguments(const Text<Char>& package_path) {
  return {ascii<Char>("/i"), package_path, ascii<Char>("/passive")};
}

}  // namespace quorvane::selfupdate
