#pragma once
// What the scanner tests share: a fake tool's canned answer, the output of a scan's one
// category, and the rows of an output by id or title.

#include "model/CleanupItem.h"
#include "model/ScanOutput.h"
#include "platform/DescriptorBudget.h"
#include "platform/Spawn.h"
#include "support/FakeTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::testing {

// The note of a category whose tool couldn't be started for want of descriptors.
inline const std::string kNotScannedNote = "This category wasn't scanned: the system couldn't "
                                           "start its work. Quit some apps, then scan again.";

// Until the end of the scope every tool start fails with error (EMFILE: the process is out of
// descriptors), as it would on a system short of them once the wait for descriptors gave up;
// that wait gives up at once here.
class FailingToolStarts {
public:
    explicit FailingToolStarts(int error) {
        platform::failStartsWith(error);
        platform::DescriptorBudget::setPatience(std::chrono::milliseconds(0));
    }
    ~FailingToolStarts() {
        platform::failStartsWith(0);
        platform::DescriptorBudget::setPatience(platform::DescriptorBudget::kPatience);
    }
    FailingToolStarts(const FailingToolStarts&) = delete;
    FailingToolStarts& operator=(const FailingToolStarts&) = delete;
};

// A fake tool's answer: prints output (and error on standard error), then exits with status.
inline FakeResponse printing(std::string output, int status = 0, std::string error = {}) {
    FakeResponse response;
    response.standardOutput = std::move(output);
    response.standardError = std::move(error);
    response.exitStatus = status;
    return response;
}

// The output of category, which must be the only one the scan filled.
inline model::ScanOutput onlyOutput(const model::ScanResults& results, model::CategoryID category) {
    EXPECT_EQ(results.size(), 1U);
    return results.at(category);
}

// The row with this id (title), or null.
inline const model::CleanupItem* find(const std::vector<model::CleanupItem>& rows,
                                      std::string_view id) {
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const model::CleanupItem& row) { return row.id == id; });
    return found == rows.end() ? nullptr : &*found;
}
inline const model::CleanupItem* find(const model::ScanOutput& output, std::string_view id) {
    return find(output.items, id);
}
inline const model::CleanupItem* findTitled(const std::vector<model::CleanupItem>& rows,
                                            std::string_view title) {
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const model::CleanupItem& row) {
        return row.title == title;
    });
    return found == rows.end() ? nullptr : &*found;
}
inline const model::CleanupItem* findTitled(const model::ScanOutput& output,
                                            std::string_view title) {
    return findTitled(output.items, title);
}

// The ids (titles) of the rows, in their order.
inline std::vector<std::string> ids(const std::vector<model::CleanupItem>& rows) {
    std::vector<std::string> result;
    for (const model::CleanupItem& row : rows) {
        result.push_back(row.id);
    }
    return result;
}
inline std::vector<std::string> ids(const model::ScanOutput& output) {
    return ids(output.items);
}
inline std::vector<std::string> titles(const model::ScanOutput& output) {
    std::vector<std::string> result;
    for (const model::CleanupItem& row : output.items) {
        result.push_back(row.title);
    }
    return result;
}

// The ids of the rows, whatever their order.
inline std::set<std::string> idSet(const model::ScanOutput& output) {
    std::set<std::string> result;
    for (const model::CleanupItem& row : output.items) {
        result.insert(row.id);
    }
    return result;
}

} // namespace tarvik::testing
