#pragma once
// The error of a statement text the translation cannot read or rewrite, raised by the tokenizer
// and the rewrites alike.

#include <stdexcept>

namespace dataaccess {

// A construct the translator cannot turn into equivalent PostgreSQL. The message names the construct.
class TranslationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace dataaccess
