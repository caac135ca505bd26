/*
 * Copies the command line into SecretText elements, each switch followed by its argument. The
 * argument of "-p -" is replaced with a PIN read from the terminal. Environment values are
 * appended only when no PIN or key switch appeared anywhere, and only when the variable is set and
 * not empty; its text in the environment is then overwritten with zeros.
 */
#include "cli/secret_arguments.h"

#include <string.h>

#include <cstdlib>
#include <string_view>

#include "cli/terminal_pin.h"
#include "engine/key_engine.h"

namespace morva::cli {
namespace {

bool isPinSwitch(std::string_view element) { return element == "-p" || element == "-pin"; }
bool isKeySwitch(std::string_view element) { return element == "-k" || element == "-key"; }

void addFromEnvironment(std::vector<SecretText>& arguments, const char* variable, const char* switchText) {
  char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return;
  arguments.emplace_back(switchText);
  arguments.emplace_back(value);
  // Not left readable in the process's environment (/proc/PID/environ).
  ::explicit_bzero(value, ::strlen(value));
}

}  // namespace

EngineArguments engineArguments(int count, const char* const* elements) {
  EngineArguments result;
  std::vector<SecretText>& arguments = result.elements;
  bool secretGiven = false;
  for (int i = 0; i < count; ++i) {
    const std::string_view element = elements[i];
    arguments.emplace_back(element);
    // A PIN or key switch counts even when it is the last element and has no argument, so a
    // trailing "-p" still keeps the environment out.
    secretGiven = secretGiven || isPinSwitch(element) || isKeySwitch(element);
    // A switch's argument is always the next element, whatever it looks like.
    if (!KeyEngine::takesArgument(element) || i + 1 == count) continue;
    const std::string_view argument = elements[++i];
    // Only a PIN switch prompts on "-"; "-k -" passes "-" on as the key.
    const bool prompted = isPinSwitch(element) && argument == "-";
    // The last PIN given is the one used.
    if (isPinSwitch(element)) result.pinOnCommandLine = !prompted;
    arguments.push_back(prompted ? readPinFromTerminal() : SecretText(argument));
  }
  if (!secretGiven) {
    addFromEnvironment(arguments, kPinVariable, "-p");
    addFromEnvironment(arguments, kKeyVariable, "-k");
  }
  return result;
}

}  // namespace morva::cli
