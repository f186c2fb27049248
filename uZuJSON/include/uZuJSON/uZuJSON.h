// uZuJSON.h - the umbrella header: the whole library in one include.
#ifndef UZUJSON_UZUJSON_H_
#define UZUJSON_UZUJSON_H_

#include "uZuJSON/bal_tree.h"
#include "uZuJSON/children.h"
#include "uZuJSON/json.h"
#include "uZuJSON/nodes.h"
#include "uZuJSON/pointer.h"
#include "uZuJSON/tree.h"
#include "uZuJSON/utf8.h"
#include "uZuJSON/wide_string.h"

#endif  // UZUJSON_UZUJSON_H_
