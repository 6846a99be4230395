/*
 * Turns a dictionary or an array into JSON text by driving a stream writer whose output gathers in
 * an accumulator. Both are made anew for each call from the settings held here, so error_ is the
 * only member a call changes. The other two methods build on the plain stringWithObject and give
 * its failure their own form.
 */
#include "json/zjson/ZJsonWriter.h"

#include "json/zjson/ZJsonProxy.h"
#include "json/zjson/ZJsonStreamWriter.h"
#include "json/zjson/ZJsonStreamWriterAccumulator.h"
#include "platform/ns/Dictionary.h"

std::optional<std::string> ZJsonWriter::stringWithObject(const ns::Id& value) {
    error_.clear();
    ZJsonStreamWriterAccumulator accumulator;
    ZJsonStreamWriter writer;
    writer.setSortKeys(sortKeys_);
    writer.setMaxDepth(maxDepth_);
    writer.setSortKeysComparator(sortKeysComparator_);
    writer.setHumanReadable(humanReadable_);
    writer.setDelegate(&accumulator);
    ns::Id v = value;
    // Proxies are followed a bounded number of times: one that answers itself must not loop.
    for (unsigned hops = 0; hops <= ZJsonStreamWriter::kDepthCeiling; ++hops) {
        bool ok;
        if (auto* d = ns::as<ns::Dictionary>(v)) {
            ok = writer.writeObject(*d);
        } else if (auto* a = ns::as<ns::Array>(v)) {
            ok = writer.writeArray(*a);
        } else if (auto* p = dynamic_cast<const ZJsonProxy*>(v.get())) {
            // The answer goes round the loop again, so a proxy may stand for another proxy;
            // running out of hops ends in the same error as an unsupported type.
            v = p->proxyForJson();
            continue;
        } else {
            break;
        }
        if (!ok) {
            error_ = writer.error();
            return std::nullopt;
        }
        return std::move(accumulator.data());
    }
    error_ = "Not valid type for JSON";
    return std::nullopt;
}

ns::Ref<ns::Data> ZJsonWriter::dataWithObject(const ns::Id& value) {
    auto s = stringWithObject(value);
    return s ? ns::Data::withString(*s) : nullptr;
}

std::optional<std::string> ZJsonWriter::stringWithObject(const ns::Id& value, ns::Ref<ns::Error>* error) {
    auto s = stringWithObject(value);
    // Written on failure only, so callers must test the result, not the error.
    if (!s && error) *error = ns::Error::withDescription(kZJsonWriterErrorDomain, 0, error_);
    return s;
}
