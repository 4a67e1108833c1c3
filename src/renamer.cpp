#include "renamer.h"

namespace tarnwick {

NfoMeta clone_nfo_meta(NfoMeta const& meta)
{
    return meta;
}

}
