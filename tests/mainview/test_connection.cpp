#include "MainViewTestSupport.h"
