#include "app/AudioDoc.h"
#include "views/VexorView.h"

void RegisterAudioView() {
  app::SetAudioViewMaker(
      [](app::CAudioDoc* document) -> app::CView* { return new CVexorView(document, &document->GetVexorDoc()); });
}
