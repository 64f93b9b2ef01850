// What the kernel writes back into an SG_IO header for a command the host
// adapter ran: status, sense fetched by the host, and a residual count that
// says nothing (0), as seen on real kernels.
#pragma once
#include <scsi/sg.h>

#include <cstring>

#include "platform/sg/fake/atapi_host_adapter.h"

namespace sgtest {

inline void answer(sg_io_hdr_t &io, const sim::AdapterResult &r, host::Nanos took) {
  constexpr uint8_t kCheckCondition = 0x02;
  constexpr uint16_t kDriverSense = 0x08;
  io.status = r.check ? kCheckCondition : 0;
  io.masked_status = static_cast<unsigned char>(io.status >> 1);
  io.host_status = 0;
  io.driver_status = r.check ? kDriverSense : 0;
  io.sb_len_wr = 0;
  if (r.check && io.sbp && io.mx_sb_len > 0) {
    size_t n = io.mx_sb_len < r.sense.size() ? io.mx_sb_len : r.sense.size();
    std::memcpy(io.sbp, r.sense.data(), n);
    io.sb_len_wr = static_cast<unsigned char>(n);
  }
  io.resid = 0;
  io.duration = static_cast<unsigned>(took / host::kMilli);
  io.info = r.check ? SG_INFO_CHECK : SG_INFO_OK;
}

}  // namespace sgtest
