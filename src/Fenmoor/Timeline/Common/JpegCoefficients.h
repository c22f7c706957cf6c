#pragma once
// jpegWholePictureBytes: the bytes libjpeg keeps for the coefficients of the whole picture
// while it decodes a file of several scans (progressive, or a scan per component), as
// jdcoefct.c asks for them; 0 for a file of one scan, decoded a band at a time. Known once
// the header is read. Counted by the decoders that bound a decode's memory.

#include <QtGlobal>

#include <cstdio>

#include <jpeglib.h>

namespace fm {

inline quint64 jpegWholePictureBytes(const jpeg_decompress_struct& info)
{
    if (!info.progressive_mode && info.comps_in_scan >= info.num_components) {
        return 0;
    }
    const auto roundUp
        = [](quint64 v, int m) { return m > 0 ? (v + quint64(m) - 1) / quint64(m) * quint64(m) : v; };
    quint64 bytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        bytes += roundUp(component.width_in_blocks, component.h_samp_factor)
            * roundUp(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
    }
    return bytes;
}

} // namespace fm
