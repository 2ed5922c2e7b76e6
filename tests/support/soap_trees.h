#pragma once
// Whole record trees through the runtime's property tables, for any binding: filling every
// property the way the reader does (through the write accessor), comparing two trees property by
// property (has-value fields included), and counting what a tree holds.

#include <string>

#include "soap/remotable.h"

namespace soaptrees {

struct Census {
    long records = 0, dates = 0, decimals = 0;
    int depth = 0; // levels of records, the root included
};

// Writes every property of rec: nested records and the items of arrays of records down to
// `levels` more levels (`items` per array); below that, every other record property is written
// null and arrays of records empty. Values differ from property to property.
void fill(soap::TRemotable& rec, int levels, int items = 2);

// Empty when both trees hold the same classes, has-value fields and values; else the path of the
// first difference and what differs.
std::string difference(const soap::TRemotable& a, const soap::TRemotable& b);

Census census(const soap::TRemotable& rec);

// Records, date-times and decimals alive when it was made; leaks() tells what more is alive now
// (empty when nothing).
struct LiveCounts {
    LiveCounts();
    std::string leaks() const;
    long records, dates, decimals;
};

} // namespace soaptrees
