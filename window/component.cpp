/*
 * Deletes direct children from a copied list; theirs follow through QObject.
 */
#include "window/component.h"

void TComponent::DestroyComponents()
{
    qDeleteAll(findChildren<TComponent*>(Qt::FindDirectChildrenOnly));
}
