#include "skin/UnSkin.h"

namespace tesmora {

std::string UnSkinValue;

}  // namespace tesmora
