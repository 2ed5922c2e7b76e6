// Any document through the SOAP reader as each record of a generated binding: a record or a
// ReadError/SoapFault, never a crash, a leak of records or undefined behaviour. What is read must
// write back into a document that reads again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sample.h"
#include "soap/xml.h"

using namespace services::sample;

namespace {

template <class T> void readAs(std::string_view xml, std::string_view element) {
    std::unique_ptr<T> r;
    try {
        r = soap::readRecord<T>(xml);
    } catch (const soap::ReadError&) {
        return;
    } catch (const soap::SoapFault&) {
        return;
    }
    const std::string again = soap::writeRecord(*r, element);
    soap::readRecord<T>(again); // a ReadError here is a fault of the writer or the reader
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    registerBinding();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    const long before = soap::TRemotable::liveCount();
    readAs<Veiculo4>(xml, "Veiculo");
    readAs<Booking2>(xml, "Booking");
    readAs<Holder2>(xml, "Holder");
    readAs<ReturnDataset>(xml, "ReturnDataset");
    if (soap::TRemotable::liveCount() != before) __builtin_trap();
    return 0;
}
