#include "ui/history_browser.h"
