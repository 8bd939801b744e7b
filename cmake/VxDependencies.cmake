# Third-party libraries, found once here so that every folder links the same imported targets.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3 fftw3f)
# The MPEG decoder's tests and benchmark compare with libmpg123.
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbis vorbisfile vorbisenc)
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac flac++)
pkg_check_modules(SOUNDTOUCH REQUIRED IMPORTED_TARGET soundtouch)
pkg_check_modules(SOX REQUIRED IMPORTED_TARGET sox)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse libpulse-simple)
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample libswscale)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBBURN REQUIRED IMPORTED_TARGET libburn-1 libisofs-1)
pkg_check_modules(LIBCDIO REQUIRED IMPORTED_TARGET libcdio libcdio_cdda libcdio_paranoia)
# Replies of web services are read with a real JSON parser.
find_package(nlohmann_json 3 REQUIRED)

# id3lib ships no pkg-config file.
find_path(ID3_INCLUDE_DIR id3/tag.h REQUIRED)
find_library(ID3_LIBRARY id3 REQUIRED)
add_library(vx_id3 INTERFACE)
target_include_directories(vx_id3 INTERFACE ${ID3_INCLUDE_DIR})
target_link_libraries(vx_id3 INTERFACE ${ID3_LIBRARY})

if(VX_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport Test)
endif()
if(VX_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
