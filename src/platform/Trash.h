#pragma once
// The user's Trash as the freedesktop.org Trash specification lays it out: the home trash
// ($XDG_DATA_HOME/Trash) for the home file system and "$topdir/.Trash-$uid" on other file
// systems. Items are moved by rename only, never copied across devices.

#include <optional>
#include <string>
#include <vector>

namespace tarvik::platform {

class Trash {
public:
    // dataHome is $XDG_DATA_HOME (or ~/.local/share); mountRoots are the folders under which
    // other file systems are mounted (their top folders hold per-user trash folders).
    Trash(std::string home, std::string dataHome, std::vector<std::string> mountRoots);

    // This user's trash from the environment ($XDG_DATA_HOME, else home/.local/share).
    static Trash standard(const std::string& home, std::vector<std::string> mountRoots);

    // Moves path into the trash of its file system. Nothing on success, else the reason for
    // the user. Never copies; refuses a trash folder that is a link or not ours.
    std::optional<std::string> moveToTrash(const std::string& path) const;

    // The existing trash folders of this user (each holding "files" and "info").
    std::vector<std::string> folders() const;

    // Removes everything in the user's trash folders without following links. Nothing on
    // success, else the reason for the user.
    std::optional<std::string> empty() const;

    const std::string& homeTrash() const { return m_homeTrash; }

private:
    std::string m_home;
    std::string m_homeTrash;
    std::vector<std::string> m_mountRoots;
};

} // namespace tarvik::platform
