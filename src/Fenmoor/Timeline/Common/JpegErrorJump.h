#pragma once
// JpegErrorJump: libjpeg's error manager for our readers. A fatal error jumps back to the
// caller's setjmp(jump); warnings are only counted (err->num_warnings), never printed.
//
//     jpeg_decompress_struct info;
//     JpegErrorJump errors;
//     errors.attachTo(info);
//     if (setjmp(errors.jump)) { jpeg_destroy_decompress(&info); return failed; }
//
// The function holding the setjmp keeps every C++ object with a destructor out of it: the
// jump passes over them.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

extern "C" {
inline void fmJpegErrorJumpBack(j_common_ptr info);
inline void fmJpegErrorKeepQuiet(j_common_ptr)
{ }
}

struct JpegErrorJump {
    jpeg_error_mgr base; // first: libjpeg's pointer to it is a pointer to this
    std::jmp_buf jump;

    void attachTo(jpeg_decompress_struct& info)
    {
        info.err = jpeg_std_error(&base);
        base.error_exit = fmJpegErrorJumpBack;
        base.output_message = fmJpegErrorKeepQuiet;
    }
};

extern "C" inline void fmJpegErrorJumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrorJump*>(info->err)->jump, 1);
}
