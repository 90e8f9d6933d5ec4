#pragma once

#include <QByteArray>
#include <QString>

namespace reader {

// What the program was asked for on its command line, decided before any window exists, so
// that --help and --version answer without a display.
enum class CommandLineRequest {
    Read,           // start the reader, with the book when one was given
    Help,           // -h, --help: print HelpText and exit 0
    Version,        // -v, --version: print VersionText and exit 0
    UnknownOption   // an option the program does not know: say so and exit 2
};

struct CommandLine
{
    CommandLineRequest request = CommandLineRequest::Read;
    // The book's path as the bytes it was given in (a name that is not UTF-8 stays whole);
    // empty when none was given. After "--" every argument is a path, even one starting with "-".
    QByteArray book;
    QByteArray option;  // the unknown option, for UnknownOption
};

// Reads the arguments after the program's name. The first option that is asked for wins;
// arguments after the book are ignored, as a file manager passes only one.
CommandLine ParseCommandLine(int argc, const char *const *argv);

// The usage, the keys that matter and where data is kept: beside the program, else in
// userDataDirectory.
QString HelpText(const QString &userDataDirectory);

// "墨页轩 (moyexuan) VERSION".
QString VersionText();

// Answers a request other than Read on standard output (Help, Version) or standard error
// (UnknownOption) and gives the exit status: 0, or 2 for an unknown option.
int AnswerOnConsole(const CommandLine &line, const QString &userDataDirectory);

// Whether a window can be shown: a platform was named (QT_QPA_PLATFORM) or an X or Wayland
// display is set. Without one, the program answers on the console instead of aborting.
bool DisplayAvailable();

} // namespace reader
