#include "note/utils/gumbo_fragment.h"

#include "note/utils/note_nesting.h"

#include <cstdlib>
#include <utility>

namespace {

// Walks the child lists below a node in document order without recursing.
class ChildWalk {
 public:
  explicit ChildWalk(const GumboVector* list) {
    if (list) _lists.push_back({list, 0});
  }
  // The next node, or null at the end; `descend` says whether to go below it.
  template <class Descend>
  GumboNode* next(Descend descend) {
    while (!_lists.empty()) {
      auto& [list, index] = _lists.back();
      if (index >= list->length) {
        _lists.pop_back();
        continue;
      }
      auto* node = static_cast<GumboNode*>(list->data[index++]);
      if (const GumboVector* below = descend(node)) _lists.push_back({below, 0});
      return node;
    }
    return nullptr;
  }

 private:
  std::vector<std::pair<const GumboVector*, unsigned>> _lists;
};

bool hasElementChild(const GumboNode* n) {
  const GumboVector* list = GumboFragment::children(n);
  if (!list) return false;
  for (unsigned i = 0; i < list->length; ++i)
    if (GumboFragment::isElement(static_cast<const GumboNode*>(list->data[i]))) return true;
  return false;
}

}  // namespace

GumboFragment::GumboFragment(const QString& html) : _utf8(note_nesting::boundedHtml(html).toUtf8()) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &GumboFragment::allocate;
  options.deallocator = &GumboFragment::release;
  options.userdata = &_blocks;
  options.fragment_context = GUMBO_TAG_BODY;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  _output = gumbo_parse_with_options(&options, _utf8.constData(), size_t(_utf8.size()));
  flattenPastTheDepth();
}

GumboFragment::~GumboFragment() {
  for (Block* b = _blocks.next; b != &_blocks;) {
    Block* next = b->next;
    std::free(b);
    b = next;
  }
}

void* GumboFragment::allocate(void* userdata, size_t size) {
  auto* head = static_cast<Block*>(userdata);
  auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
  if (!block) std::abort();  // the parser does not check
  block->previous = head;
  block->next = head->next;
  head->next->previous = block;
  head->next = block;
  return block + 1;
}

void GumboFragment::release(void*, void* pointer) {
  if (!pointer) return;
  Block* block = static_cast<Block*>(pointer) - 1;
  block->previous->next = block->next;
  block->next->previous = block->previous;
  std::free(block);
}

void GumboFragment::flattenPastTheDepth() {
  if (!root()) return;
  // Element depths from the root, found without recursing.
  std::vector<std::pair<GumboNode*, int>> pending{{_output->root, 0}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    GumboVector& list = node->v.element.children;
    if (depth < note_nesting::maxDepth) {
      for (unsigned i = 0; i < list.length; ++i) {
        auto* child = static_cast<GumboNode*>(list.data[i]);
        if (isElement(child)) pending.push_back({child, depth + 1});
      }
      continue;
    }
    // At the depth: what lies below becomes one flat run of children, in
    // document order; an element holding only text stays whole.
    std::vector<GumboNode*> leaves;
    bool deeper = false;
    ChildWalk walk(&list);
    while (GumboNode* n = walk.next([&](GumboNode* c) -> const GumboVector* {
      if (!hasElementChild(c)) return nullptr;
      deeper = true;
      return children(c);
    })) {
      if (!hasElementChild(n)) leaves.push_back(n);
    }
    if (!deeper) continue;
    auto flat = std::make_unique<void*[]>(leaves.size());
    for (size_t k = 0; k < leaves.size(); ++k) {
      flat[k] = leaves[k];
      leaves[k]->parent = node;
      leaves[k]->index_within_parent = k;
    }
    // The old list stays among the parser's blocks, freed with the rest.
    list.data = flat.get();
    list.length = list.capacity = unsigned(leaves.size());
    _flatChildren.push_back(std::move(flat));
  }
}

QString GumboFragment::textContent(const GumboNode* n) {
  if (isText(n)) return text(n);
  QString out;
  ChildWalk walk(children(n));
  while (const GumboNode* c = walk.next([](const GumboNode* c) { return children(c); }))
    if (isText(c)) out += text(c);
  return out;
}

void GumboFragment::collect(const GumboNode* n, GumboTag wanted, QList<const GumboNode*>& out) {
  ChildWalk walk(children(n));
  while (const GumboNode* c = walk.next([](const GumboNode* c) { return isElement(c) ? children(c) : nullptr; }))
    if (tag(c) == wanted) out << c;
}
