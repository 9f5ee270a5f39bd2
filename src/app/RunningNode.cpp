/*
 * Owns a node on a data folder and the actions on it, and gives those actions the avahi responder
 * for nearby nodes.
 */
#include "app/RunningNode.h"

#include "manage/CNode.h"
#include "nearby/AvahiResponder.h"

RunningNode::RunningNode(const std::string& dataFolder)
    : m_node(std::make_unique<CNode>(dataFolder)),
      m_actions(std::make_unique<CNodeActions>(*m_node)) {
    m_actions->Nearby().UseResponder(std::make_unique<nearby::AvahiResponder>());
}

RunningNode::~RunningNode() {
    m_actions.reset();
    m_node.reset();
}
