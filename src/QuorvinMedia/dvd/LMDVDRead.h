#pragma once
// libdvdread, included once for the DVD layer, and the disc opening that routes its log
// lines into ours instead of stderr.

#include <QString>

extern "C" {
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>
}

namespace lmdvd {

// DVDOpen2 with our logger; null when libdvdread cannot open the path.
dvd_reader_t* openReader(const QString& path);

} // namespace lmdvd
