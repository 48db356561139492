/*
 * Lists the text component's four stored fields under their template keys.
 */
#include "platform/text_mesh.h"

namespace zb {

void TextMesh::Fields(FieldVisitor& v) {
  v.Field("text", text);
  v.Field("color", color);
  v.Field("fontSize", fontSize);
  v.Field("align", align);
}

}  // namespace zb
