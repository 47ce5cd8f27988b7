#pragma once
#include "one/c.h"
