/*
 * Maps each Safety level to three localized texts: a badge title, a short legend line and a
 * tooltip. Each text passes a note for translators. allSafetyLevels gives the three levels in the
 * fixed order safe, askAI, risky for screens that list all of them.
 */
#include "model/Safety.h"

#include "model/Text.h"

namespace tarvik::model {

const std::array<Safety, 3>& allSafetyLevels() {
    // The array is static, so the returned reference stays valid for the life of the program.
    static constexpr std::array<Safety, 3> all{Safety::safe, Safety::askAI, Safety::risky};
    return all;
}

std::string title(Safety safety) {
    // Each switch names every enumerator and has no default, so a compiler can warn when a level
    // is added without its text.
    switch (safety) {
    case Safety::safe:
        return Text::localized(
            "Safe", "Safety label on a row: removing it is safe, it comes back on its own");
    case Safety::askAI:
        return Text::localized(
            "Ask AI",
            "Safety label on a row: depends on use, check with an AI assistant. Short, a button.");
    case Safety::risky:
        return Text::localized(
            "Risky", "Safety label on a row: removing it may lose data that exists nowhere else");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer. It gives
    // an empty string, as in meaning and help.
    return {};
}

// These are lowercase fragments shown beside the title, unlike the full sentences of help.
std::string meaning(Safety safety) {
    switch (safety) {
    case Safety::safe:
        return Text::localized("comes back on its own",
                               "Legend next to the Safe label: what deleting such an item means. "
                               "Lowercase, a few words.");
    case Safety::askAI:
        return Text::localized("depends on how you use it",
                               "Legend next to the Ask AI label: whether deleting is fine depends "
                               "on the person's use.");
    case Safety::risky:
        return Text::localized("may hold data you can't get back",
                               "Legend next to the Risky label: deleting it may lose data that "
                               "exists nowhere else.");
    }
    return {};
}

std::string help(Safety safety) {
    switch (safety) {
    case Safety::safe:
        return Text::localized("Safe to remove: it comes back on its own when needed; you only "
                               "lose the time to rebuild or download it.",
                               "Tooltip of the Safe label");
    case Safety::askAI:
        // This is the only tooltip that describes a click action, since its badge acts as a
        // button.
        return Text::localized("Depends on how you use it. Click to copy a description for an AI "
                               "assistant (Claude, Codex, ChatGPT) and ask.",
                               "Tooltip of the Ask AI label; clicking it copies a question to "
                               "paste into an AI assistant");
    case Safety::risky:
        return Text::localized("Risky: you can lose data that exists nowhere else. Remove only "
                               "if you're sure.",
                               "Tooltip of the Risky label");
    }
    return {};
}

} // namespace tarvik::model
