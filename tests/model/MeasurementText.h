#pragma once
// A measurement as one line, so that a failed comparison shows every field.

#include "model/FileSizer.h"

#include <sstream>
#include <string>

namespace tarvik::model {

inline std::string describe(const FileSizer::Measurement& m) {
    std::ostringstream out;
    out << "allocated=" << m.allocated << " size=" << m.size << " files=" << m.files
        << " unreadable=" << m.unreadable << " readable=" << m.readable
        << " latestChange=" << m.latestChange;
    return out.str();
}

} // namespace tarvik::model
