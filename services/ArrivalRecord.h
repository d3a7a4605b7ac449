#pragma once
#include "CPStateFlags.h"
#include "TCData.h"

namespace kelvo {
class device_info;
class session;
}  // namespace kelvo

namespace VantorLib {

// The record with which an arriving device is registered: the device id,
// and the name and link type of the session's active link, with the model,
// version and product texts of the description read from the device. An
// empty description (one that could not be read) gives empty texts, and an
// undefined version an empty version text. A session without an active link
// gives empty link texts and an invalid link rather than no record.
//
// Errors: the library exceptions of the link queries (a link lost between
// the description's read and this call) pass through.
class ArrivalRecord {
public:
    static TCData build(const kelvo::session& session, const kelvo::device_info& info, CPStateFlag state);
};

}  // namespace VantorLib
