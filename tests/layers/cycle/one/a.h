#pragma once
#include "one/b.h"
