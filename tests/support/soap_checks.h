#pragma once
// Checks that the binding tests share. Each returns an empty text when all holds, else what
// differs, for EXPECT_EQ(..., "") with the case's own context.

#include <functional>
#include <memory>
#include <string>

#include "soap/remotable.h"

namespace soaptrees {

// The attribute text of a parameter registration: [Namespace="ns", ArrayItemName="item"].
std::string paramAttributes(const std::string& ns, const std::string& item = {});

// A type as the type registry should hold it: its declared name, XML name and namespace.
struct TypeRow {
    const soap::TypeInfo& type;
    std::string declared, xml, ns;
};
std::string registeredAs(const TypeRow& row);

// A new record of class T, as the base owns it.
template <class T> std::unique_ptr<soap::TRemotable> make() {
    return std::make_unique<T>();
}

// Makes a tree and fills it `levels` deep, checks that it holds more levels than that and that the
// live records, date-times and decimals are exactly its own, then frees it and checks that all went.
struct TreeCase {
    const char* name;
    std::unique_ptr<soap::TRemotable> (*make)();
    int levels;
};
std::string freedOnce(const TreeCase& tree);

// Runs read, which must fail with a ReadError at that element path whose message holds problem,
// leaving nothing alive.
std::string readFails(const std::function<void()>& read, const std::string& element,
                      const std::string& problem);

} // namespace soaptrees
