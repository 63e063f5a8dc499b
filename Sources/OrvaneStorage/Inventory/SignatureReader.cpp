#include "OrvaneStorage/Inventory/SignatureReader.hpp"

namespace orvane {

namespace {

class NoSignatures final : public SignatureReader {
public:
    SignatureInfo signature(const std::string&) const override { return SignatureInfo{}; }
};

} // namespace

std::shared_ptr<const SignatureReader> SignatureReader::platformDefault() {
    return std::make_shared<NoSignatures>();
}

} // namespace orvane
