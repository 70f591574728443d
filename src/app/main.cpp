/*
 * Parses the command line, runs the game and returns its exit code; a std::exception that escapes
 * the run becomes code 1.
 */
#include <exception>
#include <iostream>

#include "app/game_app.hpp"
#include "app/options.hpp"

int main(int argc, char** argv) {
    auto parsed = hs::parseOptions(argc, argv);
    if (parsed.kind == hs::ParseOutcome::Kind::Exit) return parsed.exitCode;
    try {
        return hs::runGame(parsed.options);
    } catch (const std::exception& e) {
        std::cerr << "hideandseek: internal error: " << e.what() << "\n";
        return 1;
    }
}
