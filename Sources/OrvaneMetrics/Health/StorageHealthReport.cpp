/*
 * Converts a drive-health report to a JSON object and back. The verdict, the time of the check and
 * the note are written every time and required when reading; the drive's own figures appear only
 * when they are known. The caller's date form affects just the time of the check.
 */
#include "OrvaneMetrics/Health/StorageHealthReport.hpp"

#include "OrvaneMetrics/Internal/RecordJSON.hpp"

namespace orvane {

JSONValue toJSON(const StorageHealthReport& report, DateForm dates) {
    JSONValue::Object members{
        {"verdict", toJSON(report.verdict)},
        {"checkedAt", encodeDate(report.checkedAt, dates)},
        {"note", report.note},
    };
    RecordJSON::putOptional(members, "device", report.device);
    // An optional flag is written whenever it is set, so false ("known not to be solid state") is
    // kept apart from an absent key.
    RecordJSON::putOptional(members, "isSolidState", report.isSolidState);
    RecordJSON::putOptional(members, "isInternal", report.isInternal);
    RecordJSON::putOptional(members, "percentageUsed", report.percentageUsed);
    RecordJSON::putOptional(members, "availableSparePercent", report.availableSparePercent);
    RecordJSON::putOptional(members, "temperatureCelsius", report.temperatureCelsius);
    RecordJSON::putOptional(members, "powerOnHours", report.powerOnHours);
    RecordJSON::putOptional(members, "powerCycles", report.powerCycles);
    RecordJSON::putOptional(members, "unsafeShutdowns", report.unsafeShutdowns);
    RecordJSON::putOptional(members, "mediaErrors", report.mediaErrors);
    RecordJSON::putOptional(members, "dataWrittenBytes", report.dataWrittenBytes);
    return JSONValue(std::move(members));
}

StorageHealthReport fromJSON(const JSONValue& value, std::type_identity<StorageHealthReport>) {
    // Initialised by position, so a field added to the struct needs its line at the same place
    // here. Eight figures in a row are optional doubles, and the compiler would not notice two of
    // them changing places; the key names are the only guide.
    return StorageHealthReport{
        value.requiredMember<StorageHealthReport::Verdict>("verdict"),
        value.optionalMember<std::string>("device"),
        value.optionalMember<bool>("isSolidState"),
        value.optionalMember<bool>("isInternal"),
        value.optionalMember<double>("percentageUsed"),
        value.optionalMember<double>("availableSparePercent"),
        value.optionalMember<double>("temperatureCelsius"),
        value.optionalMember<double>("powerOnHours"),
        value.optionalMember<double>("powerCycles"),
        value.optionalMember<double>("unsafeShutdowns"),
        value.optionalMember<double>("mediaErrors"),
        value.optionalMember<double>("dataWrittenBytes"),
        value.requiredMember<Date>("checkedAt"),
        value.requiredMember<std::string>("note"),
    };
}

} // namespace orvane
