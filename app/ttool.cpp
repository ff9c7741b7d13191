#include "ttool.h"

TTool::~TTool() = default;
