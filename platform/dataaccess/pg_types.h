#pragma once
// The PostgreSQL type codes (pg_type OIDs) the data-access layer reads and binds, by name.

namespace dataaccess::pgtype {

enum : unsigned int {
    Bool = 16,
    Int8 = 20,
    Int2 = 21,
    Int4 = 23,
    Text = 25,
    ObjectId = 26,
    Float4 = 700,
    Float8 = 701,
    Date = 1082,
    Timestamp = 1114,
    TimestampTz = 1184,
    Numeric = 1700,
};

} // namespace dataaccess::pgtype
