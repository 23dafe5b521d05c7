/*
 * Builds the shared parts of the preferences store on the virtual value() and setValue(): typed
 * reads, a read-then-write change, and a list of handlers told when the values were read again.
 * The subscriptions and tellReadAgain share one Handlers block through a shared_ptr, so a
 * subscription released after the store is gone still finds its lock and list. The in-memory store
 * guards its map with a single mutex, and its change runs the edit under that mutex.
 */
#include "platform/UserDefaults.h"

#include <algorithm>
#include <memory>

namespace tarvik::platform {

bool UserDefaults::change(const std::string& key, const Edit& edit) {
    auto changed = edit(value(key));
    // An edit that answers nothing writes nothing, and this answers true; otherwise the answer is
    // setValue's.
    return changed ? setValue(key, std::move(*changed)) : true;
}

UserDefaults::Subscription UserDefaults::whenReadAgain(std::function<void()> handler) {
    // The handler lives on the heap, so the pointer kept in the list stays valid until the
    // subscription's deleter erases it.
    auto owned = std::make_unique<const std::function<void()>>(std::move(handler));
    const auto* kept = owned.get();
    // Released under the lock held while the handlers are called: once its owner let it go, it
    // is neither called nor running.
    Subscription subscription(owned.release(),
                              [handlers = m_handlers](const std::function<void()>* released) {
                                  {
                                      // Uses the same recursive mutex tellReadAgain holds while
                                      // calling, so this waits for a call in progress on another
                                      // thread; on the calling thread the recursive lock lets a
                                      // handler release a subscription.
                                      const std::lock_guard lock(handlers->mutex);
                                      std::erase(handlers->kept, released);
                                  }
                                  delete released;
                              });
    // The subscription exists before the pointer is listed, so if push_back throws, its deleter
    // still frees the handler.
    const std::lock_guard lock(m_handlers->mutex);
    m_handlers->kept.push_back(kept);
    return subscription;
}

void UserDefaults::tellReadAgain() {
    // Held while they run: a handler may read the values or write them (and so come back here
    // on this thread), never wait for another thread that writes.
    const std::lock_guard lock(m_handlers->mutex);
    // Iterates over a copy because a handler on this thread may subscribe or release one, changing
    // kept while the loop runs.
    const auto handlers = m_handlers->kept;
    for (const auto* handler : handlers) {
        // One released by a handler before it's its turn is gone.
        if (std::find(m_handlers->kept.begin(), m_handlers->kept.end(), handler) !=
            m_handlers->kept.end()) {
            (*handler)();
        }
    }
}

std::optional<StringList> UserDefaults::stringList(const std::string& key) const {
    auto found = value(key);
    // value() answers a copy, so the held alternative can be moved out; a value of another type
    // gives nothing.
    if (auto* list = found ? std::get_if<StringList>(&*found) : nullptr) {
        return std::move(*list);
    }
    return std::nullopt;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto found = value(key);
    if (auto* text = found ? std::get_if<std::string>(&*found) : nullptr) {
        return std::move(*text);
    }
    return std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integer(const std::string& key) const {
    const auto found = value(key);
    if (const auto* integer = found ? std::get_if<std::int64_t>(&*found) : nullptr) {
        return *integer;
    }
    return std::nullopt;
}

std::optional<Bytes> UserDefaults::bytes(const std::string& key) const {
    auto found = value(key);
    if (auto* bytes = found ? std::get_if<Bytes>(&*found) : nullptr) {
        return std::move(*bytes);
    }
    return std::nullopt;
}

MemoryUserDefaults::MemoryUserDefaults(std::map<std::string, Value> values)
    : m_values(std::move(values)) {}

std::optional<UserDefaults::Value> MemoryUserDefaults::value(const std::string& key) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_values.find(key);
    if (found == m_values.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool MemoryUserDefaults::setValue(const std::string& key, Value value) {
    const std::lock_guard lock(m_mutex);
    m_values[key] = std::move(value);
    return true;
}

bool MemoryUserDefaults::remove(const std::string& key) {
    const std::lock_guard lock(m_mutex);
    m_values.erase(key);
    return true;
}

bool MemoryUserDefaults::change(const std::string& key, const Edit& edit) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_values.find(key);
    // The edit gets a copy of the current value, or nothing when the key is missing, and runs
    // under m_mutex, so no other write lands between read and write. It must not call back into
    // this store, because m_mutex is not recursive.
    auto changed = edit(found == m_values.end() ? std::nullopt : std::optional(found->second));
    if (changed) {
        m_values[key] = std::move(*changed);
    }
    return true;
}

} // namespace tarvik::platform
