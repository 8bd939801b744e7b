#pragma once
// The CD windows' own art, drawn in code: the small images of the burner's track list (bitmap
// 957: a disc, a note, the drag image) and of the data layout tree.
#include <QIcon>
#include <QPixmap>

namespace cdgui {

// Image `index` of the burner's 16-pixel strip: 0 a wave file, 7 the drag image.
QPixmap BurnerImage(int index);
// The 32-pixel disc shown in the burners' headers.
QPixmap DiscArt(int size = 32);

}  // namespace cdgui
