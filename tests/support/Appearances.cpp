/*
 * Collects names from an inotify watch and checks lists of names against an expected order. The
 * kernel queues events once the constructor has added its watch, and Names drains them into a list
 * kept between calls, so the watch must exist before the files appear. The free functions need no
 * watch: ExpectSeenInTurn measures each snapshot with VisiblePrefix against an order such as
 * InRenameOrder builds.
 */
#include "Appearances.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pqtest {

Appearances::Appearances(const std::filesystem::path& folder)
    : watch_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(watch_.get(), 0) << std::strerror(errno);
    EXPECT_GE(::inotify_add_watch(watch_.get(), folder.c_str(), IN_CREATE | IN_MOVED_TO), 0)
        << folder;
}

std::vector<std::string> Appearances::Names() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(watch_.get(), buffer, sizeof buffer);
        // With IN_NONBLOCK an empty queue makes read fail with EAGAIN instead of blocking, which
        // ends the loop.
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            EXPECT_EQ(event->mask & IN_Q_OVERFLOW, 0u) << "events were lost";
            if (event->len > 0 && event->name[0] != '.') names_.emplace_back(event->name);
            // Records vary in length: len bytes of name and padding follow the fixed part.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return names_;
}

int VisiblePrefix(const std::vector<std::string>& visible, const std::vector<std::string>& order) {
    auto seen = [&](const std::string& name) {
        return std::find(visible.begin(), visible.end(), name) != visible.end();
    };
    int prefix = 0;
    while (prefix < static_cast<int>(order.size()) && seen(order[prefix])) ++prefix;
    // With a and c visible and the order a, b, c, the prefix stops at 1, then c is found and gives
    // -1.
    for (std::size_t i = static_cast<std::size_t>(prefix); i < order.size(); ++i) {
        if (seen(order[i])) return -1;
    }
    return prefix;
}

std::vector<std::string> InRenameOrder(const std::vector<std::string>& written) {
    std::vector<std::string> order;
    for (const std::string& name : written) {
        if (!name.ends_with(".html")) order.push_back(name);
    }
    for (const std::string& name : written) {
        if (name.ends_with(".html") && name != "index.html") order.push_back(name);
    }
    for (const std::string& name : written) {
        if (name == "index.html") order.push_back(name);
    }
    return order;
}

void ExpectSeenInTurn(const std::vector<std::vector<std::string>>& seenAtStep,
                      const std::vector<std::string>& order, const std::vector<int>& mostAtStep) {
    // ASSERT leaves the function on a mismatch, which keeps mostAtStep[k] below in range.
    ASSERT_EQ(seenAtStep.size(), mostAtStep.size());
    int before = 0;
    for (std::size_t k = 0; k < seenAtStep.size(); ++k) {
        SCOPED_TRACE("step " + std::to_string(k));
        const int prefix = VisiblePrefix(seenAtStep[k], order);
        // The first gap, reported as -1, fails here because before starts at 0.
        EXPECT_GE(prefix, before);
        EXPECT_LE(prefix, mostAtStep[k]);
        before = prefix;
    }
}

}  // namespace pqtest
